/*
 * Connects, reads and disconnects the user's social accounts through the account service. The
 * functions that take a platform check it first, then load the configuration, then send one
 * request below issuer + "/zedodavivir/social/". Status reads and most posts go through
 * backend_get_json and backend_post_json; the disconnects and the TikTok login go through
 * send_once, which makes a single attempt. YouTube failures ending in ": Not Found" are reworded
 * as an unsupported feature.
 */
#include "commercial/social_connections.hpp"

#include "commercial/backend_client.hpp"
#include "core/url.hpp"

namespace tarvoni::commercial {
namespace {

constexpr std::string_view kNotFoundEnding = ": Not Found";

// Encoded as a form pair, so an id holding "&" or "=" stays one value and can't add parameters.
std::string query_pair(std::string_view name, const std::string& value) {
  return form_encode({{std::string(name), value}});
}

// The single-attempt request to issuer + path, with one query pair when given.
Result<Json> send_once(app::AppHandle& app, const IdentityConfig& config, std::string method, const std::string& path,
                       std::optional<std::pair<std::string, std::string>> query, std::optional<Json> body,
                       std::string_view context) {
  std::string url = config.issuer + path;
  // Only the failure matters: a malformed address ends the call before anything is sent. The
  // parsed value is dropped, and the query is added afterwards.
  TRY(parse_url(url));
  if (query) url += "?" + query_pair(query->first, query->second);
  return single_attempt_request(app, config, SingleRequest{std::move(method), std::move(url), std::move(body)},
                                context);
}

}  // namespace

// TikTok and YouTube are refused here because they have functions of their own. The match is
// exact, so "X" fails.
bool is_social_platform(std::string_view platform) {
  return platform == "x" || platform == "instagram" || platform == "facebook";
}

// Picks the path segment: "x" ignores the provider, "instagram" with provider "instagram" gives
// "instagram", and "instagram" with another or no provider gives "meta", as does "facebook". An
// unknown platform would also give "meta", so callers must run is_social_platform first.
std::string social_connection_segment(std::string_view platform, const std::optional<std::string>& provider) {
  if (platform == "x") return "x";
  if (platform == "instagram" && provider && *provider == "instagram") return "instagram";
  return "meta";
}

std::string youtube_backend_unsupported(std::string text) {
  // The whole text is replaced, not just its ending; other messages pass unchanged.
  if (text.ends_with(kNotFoundEnding)) return kYoutubeUnsupported;
  return text;
}

Result<Json> youtube_connection_status_answer(Result<Json> reply) {
  // Turns this one failure into a successful answer, so a status read shows YouTube as disabled
  // and not as an error. Other failures and real replies pass through untouched.
  if (!reply && reply.error().ends_with(kNotFoundEnding)) {
    return Json{{"connected", false}, {"enabled", false}, {"message", kYoutubeUnsupported}};
  }
  return reply;
}

Result<Json> get_social_connection_status(app::AppHandle& app, const std::string& platform) {
  if (!is_social_platform(platform)) return fail(kInvalidPlatform);
  const IdentityConfig config = TRY(identity_config());
  // The path takes the platform itself, not the segment: "facebook" is read at facebook/status
  // although it is connected at meta/connect.
  return backend_get_json(app, config, "/zedodavivir/social/" + platform + "/status", "Membaca koneksi sosial gagal");
}

Result<Json> begin_social_login(app::AppHandle& app, const std::string& platform,
                                const std::optional<std::string>& provider) {
  if (!is_social_platform(platform)) return fail(kInvalidPlatform);
  const std::string segment = social_connection_segment(platform, provider);
  const IdentityConfig config = TRY(identity_config());
  return backend_post_json(app, config, "/zedodavivir/social/" + segment + "/connect", Json::object(),
                           "Memulai koneksi sosial gagal");
}

Result<Json> select_social_target(app::AppHandle& app, const std::string& platform, const std::string& target_id) {
  // Must come before the general check, which accepts "x" and would let the request go out.
  if (platform == "x") return fail("Akun X tidak memakai pilihan target.");
  if (!is_social_platform(platform)) return fail(kInvalidPlatform);
  const IdentityConfig config = TRY(identity_config());
  return backend_post_json(app, config, "/zedodavivir/social/" + platform + "/target", Json{{"target_id", target_id}},
                           "Memilih target sosial gagal");
}

Result<Json> disconnect_social(app::AppHandle& app, const std::string& platform, const std::string& account_id,
                               const std::optional<std::string>& via) {
  if (!is_social_platform(platform)) return fail(kInvalidPlatform);
  // `via` plays the part `provider` has in begin_social_login. For an Instagram account connected
  // with provider "instagram", leaving it out sends the request to meta/connection instead of
  // instagram/connection.
  const std::string segment = social_connection_segment(platform, via);
  const IdentityConfig config = TRY(identity_config());
  return send_once(app, config, "DELETE", "/zedodavivir/social/" + segment + "/connection",
                   std::pair{std::string("account_id"), account_id}, std::nullopt, "Memutus koneksi sosial gagal");
}

Result<Json> confirm_x_premium(app::AppHandle& app, const std::string& account_id) {
  const IdentityConfig config = TRY(identity_config());
  // The account id travels in the query; the JSON body is an empty object.
  return backend_post_json(app, config, "/zedodavivir/social/x/confirm-premium?" + query_pair("account_id", account_id),
                           Json::object(), "Konfirmasi akun X gagal");
}

Result<Json> begin_tiktok_login(app::AppHandle& app) {
  const IdentityConfig config = TRY(identity_config());
  // A single attempt, unlike begin_social_login and begin_youtube_login, which use
  // backend_post_json.
  return send_once(app, config, "POST", "/zedodavivir/social/tiktok/connect", std::nullopt, Json::object(),
                   "Memulai login TikTok gagal");
}

Result<Json> get_tiktok_connection_status(app::AppHandle& app) {
  const IdentityConfig config = TRY(identity_config());
  return backend_get_json(app, config, "/zedodavivir/social/tiktok/status", "Membaca koneksi TikTok gagal");
}

Result<Json> get_tiktok_creator_info(app::AppHandle& app, const std::string& account_id) {
  const IdentityConfig config = TRY(identity_config());
  // A POST although it reads: the id goes in the query and the body is an empty object, as in
  // confirm_x_premium.
  return backend_post_json(app, config,
                           "/zedodavivir/social/tiktok/creator-info?" + query_pair("account_id", account_id),
                           Json::object(), "Membaca pengaturan kreator TikTok gagal");
}

Result<Json> disconnect_tiktok(app::AppHandle& app, const std::string& account_id) {
  const IdentityConfig config = TRY(identity_config());
  // The path is fixed, so no platform check or segment choice is needed.
  return send_once(app, config, "DELETE", "/zedodavivir/social/tiktok/connection",
                   std::pair{std::string("account_id"), account_id}, std::nullopt, "Memutus koneksi TikTok gagal");
}

Result<Json> begin_youtube_login(app::AppHandle& app) {
  const IdentityConfig config = TRY(identity_config());
  auto reply = backend_post_json(app, config, "/zedodavivir/social/youtube/connect", Json::object(),
                                 "Memulai login YouTube gagal");
  // Remains a failure with only its text changed, whereas the status read turns the same ending
  // into a normal answer.
  if (!reply) return fail(youtube_backend_unsupported(std::move(reply).error()));
  return reply;
}

Result<Json> get_youtube_connection_status(app::AppHandle& app) {
  const IdentityConfig config = TRY(identity_config());
  // A configuration failure has already returned above, so only the backend's reply can be turned
  // into the "not enabled" answer.
  return youtube_connection_status_answer(
      backend_get_json(app, config, "/zedodavivir/social/youtube/status", "Membaca koneksi YouTube gagal"));
}

Result<Json> disconnect_youtube(app::AppHandle& app, const std::string& channel_id) {
  const IdentityConfig config = TRY(identity_config());
  auto reply =
      send_once(app, config, "DELETE", "/zedodavivir/social/youtube/connection",
                std::pair{std::string("channel_id"), channel_id}, std::nullopt, "Memutus koneksi YouTube gagal");
  if (!reply) return fail(youtube_backend_unsupported(std::move(reply).error()));
  return reply;
}

}  // namespace tarvoni::commercial
