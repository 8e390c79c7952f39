/*
 * Carries one MP4 clip from local checks to a TikTok outcome in a fixed order: check mode, file
 * and duration, hash the file, open a session through the account service, PUT the chunks to the
 * address that session names, then poll the status through the account service. Once the upload is
 * complete, a failed poll no longer fails the command; it yields a processing answer that still
 * holds the ids. Progress events run from 1 before the session opens, up to 90 during the upload,
 * from 92 to just under 99 while polling, and to 100 on success.
 */
#include "commercial/tiktok_publish.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "commercial/account_clock.hpp"
#include "commercial/backend_client.hpp"
#include "commercial/publish_file.hpp"
#include "commercial/tiktok_publish_replies.hpp"
#include "core/os_error.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 60 polls have 59 pauses of 2 s between them, so waiting takes at least 118 s plus the requests.
// The progress formula in the polling loop repeats this number as 60.0, so the two change
// together.
constexpr int kStatusPolls = 60;

// The result of the emit is dropped, so an event that cannot be delivered does not stop the
// publish.
void emit_progress(app::AppHandle& app, const std::string& item_id, double progress, const std::string& message) {
  // Field order as the interface reads it; a value that is not finite is null.
  (void)app.emit_all("tiktok-upload-progress",
                     Json{{"item_id", item_id},
                          {"progress", std::isfinite(progress) ? Json(progress) : Json(nullptr)},
                          {"message", message}});
}

void emit_session(app::AppHandle& app, const std::string& item_id, const std::string& publish_id,
                  const std::string& job_id) {
  (void)app.emit_all("tiktok-publish-session",
                     Json{{"item_id", item_id}, {"publish_id", publish_id}, {"job_id", job_id}});
}

// The authorised POST of backend_post_json, answering its final reply whatever the status.
Result<HttpResponse> backend_post_final_reply(app::AppHandle& app, const IdentityConfig& config, std::string_view path,
                                              const Json& body, std::string_view context) {
  const HttpClient client = TRY(backend_http_client());
  auto stored = TRY(load_identity_session(app));
  if (!stored) return fail("Login diperlukan.");
  IdentitySession session = std::move(*stored);
  // Refreshing a stale session first avoids a request bound to be refused; the 401 branch below
  // covers a session that looked fresh but was rejected.
  if (!session_is_fresh(session)) {
    auto refreshed = refresh_identity_session(app, client, config, session);
    if (!refreshed) return fail(refreshed.error().message);
    session = std::move(*refreshed);
  }
  const std::string url = config.issuer + std::string(path);
  HttpResponse reply = TRY(send_backend_post(client, url, session, body, context));
  // One refresh and one resend at most: a second 401 is returned to the caller like any other
  // reply.
  if (reply.status == 401) {
    auto refreshed = refresh_identity_session(app, client, config, session);
    if (!refreshed) return fail(refreshed.error().message);
    session = std::move(*refreshed);
    reply = TRY(send_backend_post(client, url, session, body, context));
  }
  // No status check here, because read_tiktok_init_reply needs the body of a 409 to find an active
  // session.
  return reply;
}

Result<Json> fetch_tiktok_publish_status(app::AppHandle& app, const IdentityConfig& config, const std::string& mode,
                                         const std::string& publish_id) {
  return backend_post_json(app, config, "/zedodavivir/social/tiktok/publish/status",
                           Json{{"mode", mode}, {"publish_id", publish_id}}, "Membaca status TikTok gagal");
}

// Sends exactly size bytes, in order, holding one chunk of at most 64 MiB in memory. If the file
// has shrunk since it was measured, the short read ends the upload with a failure.
Status upload_tiktok_video(app::AppHandle& app, const std::string& item_id, const fs::path& file,
                           const std::string& upload_url, std::uint64_t size) {
  const HttpClient client = http_client_with(15s, 1800s);
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("Video tidak dapat dibuka: " + last_os_error_text());
  std::uint64_t offset = 0;
  std::string chunk;
  for (const std::uint64_t length : tiktok_upload_plan(size)) {
    chunk.resize(length);
    in.read(chunk.data(), static_cast<std::streamsize>(length));
    if (static_cast<std::uint64_t>(in.gcount()) != length) {
      return fail("Video tidak dapat dibaca: " +
                  std::string(in.eof() ? "failed to fill whole buffer" : last_os_error_text()));
    }
    std::string message;
    bool done = false;
    // Up to three attempts per chunk, with 400 ms before the second and 800 ms before the third. A
    // transport error is always tried again, an HTTP error only when its status is retryable; each
    // attempt resends the same bytes and range.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      if (attempt > 0) account_clock().sleep(attempt == 1 ? 400ms : 800ms);
      // TikTok's address gets none of the account service's credentials.
      HttpRequest request = client.request("PUT", upload_url);
      // The end of the range is inclusive, hence the - 1: a 73,400,320-byte file goes out as
      // "bytes 0-33554431/73400320", then "bytes 33554432-73400319/73400320".
      request.header("Content-Range", "bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) +
                                          "/" + std::to_string(size));
      request.bytes_body(chunk, "video/mp4");
      auto reply = http_send(request);
      if (!reply) {
        message = "Upload TikTok gagal: " + reply.error().message();
        continue;
      }
      if (reply->ok()) {
        done = true;
        break;
      }
      // The body is made valid UTF-8 before it is cut by characters, so the message cannot end
      // inside a character.
      const std::string body = utf8_lossy(reply->body);
      const std::string cut(utf8_first_chars(body, 240));
      message = cut.empty() || cut == "null" ? "Upload TikTok gagal: HTTP " + std::to_string(reply->status)
                                             : "Upload TikTok gagal: " + cut;
      if (!is_retryable_status(reply->status)) return fail(message);
    }
    if (!done) return fail(message);
    // Advances only after the chunk was accepted, so offset counts confirmed bytes. The share is
    // scaled to 90 to leave room for TikTok's processing.
    offset += length;
    emit_progress(app, item_id, static_cast<double>(offset) / static_cast<double>(size) * 90.0,
                  "Mengunggah video ke TikTok");
  }
  return {};
}

}  // namespace

// Above 64 MiB the count is at least 2, so back() exists. 70 MiB gives 70 / 32 = 2 chunks with 6
// MiB left over, so the plan is 32 and 38 MiB, with no small chunk at the end.
std::vector<std::uint64_t> tiktok_upload_plan(std::uint64_t file_size) {
  if (file_size <= 2 * kTikTokChunkSize) return {file_size};
  const std::uint64_t count = file_size / kTikTokChunkSize;
  std::vector<std::uint64_t> plan(count, kTikTokChunkSize);
  plan.back() += file_size % kTikTokChunkSize;
  return plan;
}

Result<Json> publish_tiktok_video(app::AppHandle& app, const TikTokPublishRequest& request) {
  if (request.mode != "draft" && request.mode != "direct") return fail("Mode publikasi TikTok tidak valid.");
  const fs::path path(std::string(trim_unicode(request.file_path)));
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // Exactly three characters must follow the last dot: in "clip.mp4" the size is 8 and the dot is
  // at 4, so 8 - 4 - 1 = 3. The npos test has to come first, as the subtraction needs a real
  // position.
  if (dot == std::string::npos || name.size() - dot - 1 != 3 || !has_mp4_extension(path)) {
    return fail("TikTok upload hanya menerima hasil MP4 Tarvoni.");
  }
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) return fail("File klip tidak ditemukan.");
  // The size is asked only of a regular file; a folder keeps 0 and gets the size message below.
  const std::uint64_t size = fs::is_regular_file(status) ? fs::file_size(path, error) : 0;
  if (error || !fs::is_regular_file(status) || size == 0 || size > kMaxPublishSize) {
    return fail("Ukuran klip TikTok harus antara 1 byte dan 4 GB.");
  }
  // isfinite is needed because NaN would pass both comparisons.
  if (!std::isfinite(request.duration_sec) || request.duration_sec <= 0 || request.duration_sec > 3600) {
    return fail("Durasi klip TikTok tidak valid.");
  }
  const IdentityConfig config = TRY(identity_config());
  emit_progress(app, request.item_id, 1, "Membuat sesi upload TikTok");
  const std::string sha256 = TRY(file_sha256_lower(path, "File klip tidak dapat dibuka.", "File klip gagal dibaca."));

  const Json body{{"intent_key", request.intent_key},
                  {"account_id", request.account_id},
                  {"file_sha256", sha256},
                  {"mode", request.mode},
                  {"video_size", size},
                  {"duration_sec", request.duration_sec},
                  {"title", request.title},
                  {"privacy_level", request.privacy_level ? Json(*request.privacy_level) : Json(nullptr)},
                  {"disable_comment", request.disable_comment},
                  {"disable_duet", request.disable_duet},
                  {"disable_stitch", request.disable_stitch},
                  {"brand_content_toggle", request.brand_content_toggle},
                  {"brand_organic_toggle", request.brand_organic_toggle},
                  {"is_aigc", request.is_aigc}};
  auto sent =
      backend_post_final_reply(app, config, "/zedodavivir/social/tiktok/publish/init", body, kTikTokInitContext);
  // Covers only failures without a final reply, such as a missing login or a send that failed;
  // HTTP error statuses are handled by read_tiktok_init_reply.
  if (!sent) return fail(tiktok_init_failure(std::move(sent).error()));
  auto opened = read_tiktok_init_reply(*sent);
  if (!opened) return fail(std::move(opened).error());
  // An active session gets no second upload and no polling here. The caller receives the ids at
  // once, with `reconciled` telling this answer from an ordinary processing one, and can follow up
  // through poll_tiktok_publish.
  if (const auto* active = std::get_if<TikTokActiveSession>(&*opened)) {
    emit_session(app, request.item_id, active->publish_id, active->job_id);
    Json reconciled = tiktok_processing_answer(active->publish_id, active->job_id);
    reconciled["reconciled"] = true;
    return reconciled;
  }
  // These references point into opened, which must stay unmoved until the function returns.
  const auto& session = std::get<TikTokUploadSession>(*opened);
  const std::string& publish_id = session.publish_id;
  const std::string& job_id = session.job_id;
  emit_session(app, request.item_id, publish_id, job_id);
  TRY_STATUS(upload_tiktok_video(app, request.item_id, path, session.upload_url, size));
  emit_progress(app, request.item_id, 92, "TikTok sedang memproses video");

  Json last;
  for (int n = 0; n < kStatusPolls; ++n) {
    if (n > 0) account_clock().sleep(2s);
    auto reply = fetch_tiktok_publish_status(app, config, request.mode, publish_id);
    // The clip is already uploaded, so an unreadable status says nothing about the publish itself;
    // the error travels in poll_error.
    if (!reply) {
      Json unreadable = tiktok_processing_answer(publish_id, job_id);
      unreadable["poll_error"] = reply.error();
      return unreadable;
    }
    if (auto outcome = tiktok_publish_outcome(*reply, publish_id, job_id)) {
      if (tiktok_publish_done(*reply)) emit_progress(app, request.item_id, 100, "Video berhasil dikirim ke TikTok");
      return std::move(*outcome);
    }
    // Climbs from 92 at n = 0 through 95.5 at n = 30 to about 98.9 at n = 59, so 100 is left for a
    // confirmed success.
    emit_progress(app, request.item_id, 92.0 + static_cast<double>(n) / 60.0 * 7.0,
                  "Menunggu TikTok menyelesaikan publikasi");
    last = std::move(*reply);
  }
  // Polls ran out without an outcome: the last status reply is returned, marked as processing.
  Json still = tiktok_reply_with_ids(std::move(last), publish_id, job_id);
  still["processing"] = true;
  return still;
}

// One status request whose reply is passed on as it came, without added ids; here a failed request
// does fail the command.
Result<Json> poll_tiktok_publish(app::AppHandle& app, const std::string& publish_id, const std::string& mode) {
  if ((mode != "draft" && mode != "direct") || trim_unicode(publish_id).empty()) {
    return fail("Sesi publikasi TikTok tidak valid.");
  }
  const IdentityConfig config = TRY(identity_config());
  return fetch_tiktok_publish_status(app, config, mode, publish_id);
}

}  // namespace tarvoni::commercial
