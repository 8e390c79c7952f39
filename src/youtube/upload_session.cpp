/*
 * Talks to the backend about a YouTube publish. open_upload_session sends the clip's facts and
 * metadata, and releases the returned address only after check_session_address has accepted it.
 * The job id it may return is what confirm_publication, report_refusal and report_interruption
 * take to record how the upload ended. get_youtube_schedule is a separate read for one channel. No
 * state is kept between calls: each one reads the identity configuration again.
 */
#include "youtube/upload_session.hpp"

#include <cstdlib>

#include "commercial/backend_client.hpp"
#include "commercial/identity_config.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"

namespace tarvoni::youtube {
namespace {

namespace cm = tarvoni::commercial;

constexpr std::string_view kUploadHosts[] = {"www.googleapis.com", "youtube.googleapis.com"};
constexpr std::string_view kUploadPath = "/upload/youtube/v3/videos";

// The test host of the setting: a loopback host and its port, nothing otherwise.
std::optional<std::pair<std::string, std::uint16_t>> test_upload_host() {
  const char* value = std::getenv(kUploadTestHostSetting);
  if (value == nullptr || *value == '\0') return std::nullopt;
  // The setting holds a host and port without a scheme, for example "localhost:8443"; a value
  // without a port gives no test host.
  const auto parsed = parse_web_url(std::string("https://") + value);
  if (!parsed || !parsed->host || !parsed->port) return std::nullopt;
  const std::string& host = *parsed->host;
  if (host != "127.0.0.1" && host != "[::1]" && host != "localhost") return std::nullopt;
  return std::pair{host, *parsed->port};
}

// A missing key, a value that is not a string and a reply that is not an object all give nothing,
// so callers have one case to handle.
std::optional<std::string> text_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<std::string> check_session_address(const std::string& address) {
  const auto parsed = parse_web_url(address);
  const auto strict = parse_url(address);
  if (!parsed || !strict) return fail("Sesi upload YouTube tidak valid.");
  const std::string unsafe = "Server memberikan alamat sesi upload yang tidak aman.";
  if (parsed->scheme != "https" || !parsed->host || parsed->has_credentials || parsed->has_fragment) {
    return fail(unsafe);
  }
  // The HTTP client reads the address by the strict rules; both readings must name one host.
  if (ascii_lower(strict->host) != *parsed->host && "[" + ascii_lower(strict->host) + "]" != *parsed->host) {
    return fail(unsafe);
  }
  bool host_ok = false;
  for (const auto host : kUploadHosts) host_ok = host_ok || *parsed->host == host;
  const bool default_port = !parsed->port || *parsed->port == 443;
  bool allowed = host_ok && default_port;
  if (!allowed) {
    // Reached when the host is not listed or the port is not the default one. Host and port must
    // then both equal the test setting, and the https and path rules still apply.
    const auto test = test_upload_host();
    allowed = test && *parsed->host == test->first && parsed->port == test->second;
  }
  if (!allowed || !parsed->path.starts_with(kUploadPath)) return fail(unsafe);
  // The address goes back unchanged, not rebuilt from its parsed parts, because the upload
  // requests must use it exactly as the server gave it.
  return address;
}

Json open_session_body(const SessionRequest& request) {
  Json body{{"intent_key", request.item_id},
            {"channel_id", request.channel_id},
            {"file_sha256", request.file_sha256},
            {"video_size", request.video_size},
            {"duration_sec", request.duration_sec}};
  for (const char* key :
       {"title", "description", "privacy_status", "made_for_kids", "contains_synthetic_media", "publish_at"}) {
    // Each of these keys is sent even when the metadata lacks it, with null as its value.
    body[key] = request.metadata.is_object() && request.metadata.contains(key) ? request.metadata[key] : Json(nullptr);
  }
  return body;
}

Result<OpenedSession> open_upload_session(app::AppHandle& app, const SessionRequest& request) {
  const cm::IdentityConfig config = TRY(cm::identity_config());
  auto reply = cm::backend_post_json(app, config, "/zedodavivir/social/youtube/publish/init",
                                     open_session_body(request), "Membuka sesi upload YouTube gagal");
  // The backend's error text passes through youtube_backend_unsupported before it becomes the
  // answer, as it does in get_youtube_schedule.
  if (!reply) return fail(youtube_backend_unsupported(std::move(reply).error()));
  // A different channel ends the publish before the address is used. A reply that names no channel
  // passes this test.
  if (const auto channel = text_member(*reply, "channel_id"); channel && *channel != request.channel_id) {
    return fail("Channel YouTube berubah sejak dialog dibuka. Tutup dialog lalu buka lagi.");
  }
  const auto url = text_member(*reply, "upload_url");
  if (!url) return fail("Server tidak memberikan alamat sesi upload.");
  // A refused address returns from inside TRY, so no session is built. The token and job id are
  // optional and stay empty when the reply lacks them.
  OpenedSession session{TRY(check_session_address(*url)), text_member(*reply, "upload_token"),
                        text_member(*reply, "job_id")};
  return session;
}

// A failed confirmation is returned to the caller, unlike in the two report functions below.
Status confirm_publication(app::AppHandle& app, const std::string& job_id, const std::string& video_id,
                           const std::string& privacy_status, bool is_short) {
  const cm::IdentityConfig config = TRY(cm::identity_config());
  TRY(cm::backend_post_json(
      app, config, "/zedodavivir/social/youtube/publish/confirm",
      Json{{"job_id", job_id}, {"video_id", video_id}, {"privacy_status", privacy_status}, {"is_short", is_short}},
      "Konfirmasi publikasi YouTube gagal"));
  return {};
}

void report_refusal(app::AppHandle& app, const std::string& job_id, const std::string& code,
                    const std::string& message) {
  // Reporting is best effort: without a configuration nothing is sent, and a failed post is
  // dropped, so the caller learns of neither.
  const auto config = cm::identity_config();
  if (!config) return;
  (void)cm::backend_post_json(app, *config, "/zedodavivir/social/youtube/publish/fail",
                              Json{{"job_id", job_id}, {"code", code}, {"message", message}},
                              "Melaporkan penolakan YouTube gagal");
}

// Used when the outcome is open: it posts one fixed code for every interruption, and only the
// message tells them apart.
void report_interruption(app::AppHandle& app, const std::string& job_id, const std::string& message) {
  const auto config = cm::identity_config();
  if (!config) return;
  (void)cm::backend_post_json(app, *config, "/zedodavivir/social/youtube/publish/uncertain",
                              Json{{"job_id", job_id}, {"code", "YOUTUBE_UPLOAD_UNCERTAIN"}, {"message", message}},
                              "Menyimpan status sesi YouTube gagal");
}

Result<Json> get_youtube_schedule(app::AppHandle& app, const std::string& channel_id) {
  const cm::IdentityConfig config = TRY(cm::identity_config());
  // The channel id is form-encoded, so a character such as & in it cannot start another query
  // parameter.
  const std::string path = "/zedodavivir/social/youtube/schedule?" + form_encode({{"channel_id", channel_id}});
  auto reply = cm::backend_get_json(app, config, path, "Membaca jadwal YouTube Studio gagal");
  if (!reply) return fail(youtube_backend_unsupported(std::move(reply).error()));
  return std::move(*reply);
}

}  // namespace tarvoni::youtube
