/*
 * Publishes an MP4 clip to X, Instagram or Facebook through the account service. The clip is
 * checked and hashed, an init request opens a job, and the reply's transport selects one of two
 * upload paths: chunks sent to the service, or one PUT to a storage address it hands out. Both
 * paths end in the same completion request, which falls back to polling the job when its outcome
 * is unclear. Job id and item id are shared throughout: the first addresses the requests, the
 * second labels progress events.
 */
#include "commercial/social_publish.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>

#include "commercial/account_clock.hpp"
#include "commercial/backend_client.hpp"
#include "commercial/publish_file.hpp"
#include "core/http_status.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Counts failures in a row; an acknowledged chunk or a moved offset sets the count back to zero.
constexpr int kChunkFailureLimit = 5;
// Position reads that move the offset without an acknowledged chunk in between; beyond this a
// service that keeps moving it cannot hold the upload in an endless loop.
constexpr int kPositionResetLimit = 5;
// Six hours of waiting for storage, measured from the start of the storage upload, not from the
// last reply.
constexpr seconds kQueueLimit{21'600};
// Fifteen minutes of polling for a result after the completion request.
constexpr seconds kPollLimit{900};
constexpr seconds kPollInterval{5};
constexpr const char* kCompletionContext = "Publikasi sosial gagal";

// The id is encoded but the tail is appended as it is, so the tail must be a ready path part such
// as "/chunk". Without a tail the path addresses the job itself, which is how position and status
// are read.
std::string publish_path(const std::string& job_id, std::string_view tail = {}) {
  return "/zedodavivir/social/publish/" + job_segment(job_id) + std::string(tail);
}

// Walks nested objects key by key and gives null as soon as a step is missing or is no object. The
// pointer refers into the given JSON, so that value must stay alive while it is used.
const Json* member(const Json& object, std::initializer_list<const char*> keys) {
  const Json* at = &object;
  for (const char* key : keys) {
    if (!at->is_object()) return nullptr;
    const auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

std::optional<std::string> text_at(const Json& object, std::initializer_list<const char*> keys) {
  const Json* found = member(object, keys);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::uint64_t> count_at(const Json& object, const char* key) {
  const Json* found = member(object, {key});
  // A parsed reply holds non-negative integers as unsigned; a built one may hold them signed.
  if (found == nullptr || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  // Reached only for integers stored as signed; a negative one counts as absent, since the cast
  // would turn it into a huge count.
  const auto value = found->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

// The clip file: the canonical path of an MP4 of 1 byte to 4 GiB.
struct ClipFile {
  fs::path path;
  // The size at the time of the check. Offsets, ranges and progress are computed from it, so a
  // file that shrinks later shows up as a short read.
  std::uint64_t size = 0;
};

Result<ClipFile> check_clip_file(const std::string& file_path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(std::string(trim_unicode(file_path)), error);
  if (error) return fail("File klip tidak ditemukan.");
  // Tested on the resolved path, so for a link the name of its target counts.
  if (!has_mp4_extension(canonical)) return fail("Publikasi sosial hanya menerima MP4.");
  const auto status = fs::status(canonical, error);
  if (error) return fail("Metadata file tidak dapat dibaca.");
  std::uint64_t size = 0;
  // Only a regular file is measured; for anything else the size stays 0 and the test below refuses
  // it. The error must be looked at before the size, because a failed file_size returns the
  // largest possible value.
  if (fs::is_regular_file(status)) size = fs::file_size(canonical, error);
  if (error) return fail("Metadata file tidak dapat dibaca.");
  if (!fs::is_regular_file(status) || size == 0 || size > kMaxPublishSize) {
    return fail("Ukuran video harus antara 1 byte dan 4 GB.");
  }
  return ClipFile{canonical, size};
}

Json init_body(const SocialPublishRequest& request, const std::string& sha256, std::uint64_t size) {
  // The post text falls back to the title when the description is empty or only white space; the
  // description itself is still sent unchanged.
  const bool has_text = !trim_unicode(request.description).empty();
  return Json{{"provider", request.platform},
              {"intent_key", request.item_id},
              {"file_sha256", sha256},
              {"account_id", request.account_id},
              {"file_size", size},
              {"duration_sec", request.duration_sec},
              {"title", request.title},
              {"description", request.description},
              {"text", has_text ? request.description : request.title}};
}

Result<IdentitySession> stored_session(app::AppHandle& app) {
  auto stored = TRY(load_identity_session(app));
  if (!stored) return fail("Login diperlukan.");
  return std::move(*stored);
}

Result<IdentitySession> refreshed(app::AppHandle& app, const HttpClient& client, const IdentityConfig& config,
                                  const IdentitySession& session) {
  auto fresh = refresh_identity_session(app, client, config, session);
  if (!fresh) return fail(fresh.error().message);
  return std::move(*fresh);
}

// Gateway errors say nothing about whether the service finished the job, so its status is polled
// instead of reporting a failure. A plain 500 is not among them and ends the publication.
bool polls_on_status(long status) { return (status >= 502 && status <= 504) || (status >= 520 && status <= 524); }

// Carries one job from upload to result. It keeps a reference to the application handle, which
// must therefore outlive it; callers use one of the two public uploads, and each leads to the
// completion step.
class Publisher {
 public:
  Publisher(app::AppHandle& app, IdentityConfig config, std::string job_id, std::string item_id)
      : app_(app), config_(std::move(config)), job_id_(std::move(job_id)), item_id_(std::move(item_id)) {}

  Result<Json> chunked(const ClipFile& file, const Json& init);
  Result<Json> storage(const ClipFile& file);

 private:
  Result<Json> complete(const HttpClient& client, IdentitySession session, std::string_view tail);
  Result<Json> wait_for_publish();
  Result<HttpResponse> put_chunk(const HttpClient& client, const std::string& access_token, std::uint64_t offset,
                                 std::uint64_t total, const std::string& bytes);
  Result<HttpResponse> put_storage(const HttpClient& client, const std::string& url, const Json& headers,
                                   const ClipFile& file);

  app::AppHandle& app_;
  IdentityConfig config_;
  std::string job_id_;
  std::string item_id_;
};

Result<HttpResponse> Publisher::put_chunk(const HttpClient& client, const std::string& access_token,
                                          std::uint64_t offset, std::uint64_t total, const std::string& bytes) {
  HttpRequest request = client.request("PUT", config_.issuer + publish_path(job_id_, "/chunk"));
  request.header("Authorization", bearer(access_token));
  // The range's end is inclusive: 100 bytes at offset 0 of 250 give "bytes 0-99/250". An empty
  // chunk has no valid range, so the caller must pass at least one byte.
  request.header("Content-Range", "bytes " + std::to_string(offset) + "-" + std::to_string(offset + bytes.size() - 1) +
                                      "/" + std::to_string(total));
  request.bytes_body(bytes, "video/mp4");
  return http_send(request);
}

// Sends the clip piece by piece, with the service's reported position deciding what comes next.
// After a failed chunk that position is read again and, if it differs, followed; otherwise the
// same piece is retried after a pause.
Result<Json> Publisher::chunked(const ClipFile& file, const Json& init) {
  const HttpClient client = http_client_with(seconds(15), seconds(120));
  IdentitySession session = TRY(stored_session(app_));
  const std::uint64_t length = chunk_length(init);
  std::uint64_t offset = 0;
  // An init reply that already holds bytes resumes from there. If it holds the whole file, the
  // loop is skipped and only the completion request is sent.
  if (const auto held = reported_bytes_uploaded(init)) {
    if (*held > file.size) return fail("Server melaporkan posisi upload melebihi ukuran video.");
    offset = *held;
  }
  std::ifstream in(file.path, std::ios::binary);
  if (!in) return fail("File video tidak dapat dibuka.");
  int failures = 0;
  int resets = 0;
  std::string buffer;
  while (offset < file.size) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return fail("File video gagal diposisikan.");
    // At least 1, since the chunk length is never 0 and the offset is below the size here. With a
    // length of 100 and 30 bytes left, the last chunk is 30.
    const std::uint64_t n = std::min(length, file.size - offset);
    buffer.resize(n);
    in.read(buffer.data(), static_cast<std::streamsize>(n));
    if (static_cast<std::uint64_t>(in.gcount()) != n) return fail("File video berubah saat upload.");

    auto reply = put_chunk(client, session.access_token, offset, file.size, buffer);
    // An expired token is renewed once per attempt and the same buffer is sent again. The new
    // session is kept for later chunks and for completion; a second 401 is treated as a failed
    // chunk.
    if (reply && reply->status == 401) {
      session = TRY(refreshed(app_, client, config_, session));
      reply = put_chunk(client, session.access_token, offset, file.size, buffer);
    }
    if (reply && reply->ok()) {
      auto acknowledged = read_backend_json(*reply, "Upload chunk sosial gagal");
      if (!acknowledged) return fail(acknowledged.error().message);
      const auto position = reported_bytes_uploaded(*acknowledged);
      if (!position) return fail("Server tidak memberikan posisi upload.");
      // The position need not equal offset plus chunk, as the service may have kept less, but it
      // must advance. Without that rule a success reply repeating the old position would loop
      // endlessly.
      if (*position <= offset || *position > file.size) return fail("Server memberikan posisi upload tidak valid.");
      offset = *position;
      failures = 0;
      resets = 0;
      // Scaled to 95 so that the last percent points are left for the platform's processing: half
      // of the file shows 47.
      emit_social_progress(app_, item_id_, offset * 95 / file.size,
                           "Mengunggah ke platform: " + std::to_string(offset * 95 / file.size) + "%");
      continue;
    }
    // A failed chunk: the service may hold a different position than ours.
    auto position = backend_get_json(app_, config_, publish_path(job_id_), "Membaca posisi upload gagal");
    if (position) {
      const auto held = reported_bytes_uploaded(*position);
      // Following the service's position, forward or back, costs no failure and no pause. Once the
      // limit is used up, a differing position counts as a failure, so the loop still ends.
      if (held && *held != offset && resets < kPositionResetLimit) {
        if (*held > file.size) return fail("Server melaporkan posisi upload melebihi ukuran video.");
        offset = *held;
        failures = 0;
        ++resets;
        continue;
      }
    }
    ++failures;
    if (failures >= kChunkFailureLimit) {
      (void)backend_post_json(app_, config_, publish_path(job_id_, "/pause"), Json::object(), "Menjeda upload gagal");
      return fail(
          "Upload sosial terputus setelah 5 percobaan. Byte yang sudah terkirim tersimpan; Coba Lagi akan melanjutkan.");
    }
    // Doubles from 1 second: 1, 2, 4, 8. The fifth failure returns above and does not wait.
    account_clock().sleep(std::chrono::seconds(1LL << (failures - 1)));
  }
  const HttpClient completion = http_client_with(seconds(15), seconds(2100));
  return complete(completion, session, "/complete");
}

Result<HttpResponse> Publisher::put_storage(const HttpClient& client, const std::string& url, const Json& headers,
                                            const ClipFile& file) {
  // A stream cannot be copied, so the body callback holds it through a shared pointer; copies of
  // the callback then share one file position. Opening it anew for each attempt starts the body at
  // byte 0.
  auto in = std::make_shared<std::ifstream>(file.path, std::ios::binary);
  if (!*in) return fail("File video tidak dapat dibuka.");
  HttpRequest request = client.request("PUT", url);
  // Only the headers named by the service are added here; the account's bearer token is not sent
  // to the storage address.
  if (headers.is_object()) {
    for (const auto& [name, value] : headers.items()) {
      if (value.is_string()) request.header(name, value.get<std::string>());
    }
  }
  // The reading of the body reports its own progress; a new reader for every attempt.
  struct Reader {
    std::uint64_t read = 0;
    // Starts at a value no real percentage takes, so the first read is reported even when it is
    // still 0%.
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  };
  auto reader = std::make_shared<Reader>();
  const std::uint64_t size = file.size;
  request.body_source_size = size;
  request.body_source = [this, in, reader, size](char* buffer, std::size_t capacity) -> Result<std::size_t> {
    in->read(buffer, static_cast<std::streamsize>(capacity));
    // The last read usually comes up short and sets the end and fail flags, which is normal. Only
    // bad marks a real read error.
    if (in->bad()) return fail("File video gagal dibaca.");
    const auto n = static_cast<std::uint64_t>(in->gcount());
    reader->read += n;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The product is capped instead of wrapping around. Scaling to 90 keeps the upload below the
    // 92 and 95 reported by the later steps.
    const std::uint64_t scaled = reader->read > kMax / 90 ? kMax : reader->read * 90;
    const std::uint64_t progress = scaled / std::max<std::uint64_t>(size, 1);
    // An event goes out only when the whole percentage changes, not for each buffer read.
    if (progress != reader->last) {
      reader->last = progress;
      emit_social_progress(app_, item_id_, progress,
                           "Mengunggah ke penyimpanan sementara: " + std::to_string(progress) + "%");
    }
    return static_cast<std::size_t>(n);
  };
  return http_send(request);
}

// Asks the service for the storage state on each round and acts on it: wait in the queue, upload,
// or go straight to completion. A failed PUT returns to the top, so the retry uses the address and
// headers of a fresh reply.
Result<Json> Publisher::storage(const ClipFile& file) {
  auto& clock = account_clock();
  const auto started = clock.monotonic();
  int failed_puts = 0;
  for (;;) {
    const Json reply = TRY(backend_post_json(app_, config_, publish_path(job_id_, "/storage"), Json::object(),
                                             "Meminta ruang upload gagal"));
    const std::string state = text_at(reply, {"storage", "state"}).value_or("");
    if (state == "published") return reply;
    if (state == "queued") {
      // The clock is not restarted when the state changes, so time spent on failed uploads counts
      // towards the limit too.
      if (clock.monotonic() - started > kQueueLimit) {
        return fail("Server upload masih penuh setelah 6 jam. Coba Lagi untuk kembali mengantre.");
      }
      emit_social_progress(app_, item_id_, 0,
                           text_at(reply, {"storage", "message"})
                               .value_or("Server upload sedang penuh. Upload Anda menunggu di antrean."));
      const Json* storage = member(reply, {"storage"});
      const auto retry_after = storage != nullptr ? count_at(*storage, "retry_after") : std::nullopt;
      // The service's wish is kept within 3 to 60 seconds, so 0 waits 3 and 600 waits 60; without
      // one the wait is 10.
      clock.sleep(seconds(retry_after ? std::clamp<std::uint64_t>(*retry_after, 3, 60) : 10));
      continue;
    }
    if (state == "ready") {
      const auto url = text_at(reply, {"storage", "upload", "url"});
      if (!url) return fail("Server tidak memberikan URL upload.");
      // The clip goes only to an https address.
      const auto parsed = parse_url(*url);
      if (!parsed || parsed->scheme != "https") return fail("Server memberikan URL upload yang tidak aman.");
      const HttpClient client = http_client_with(seconds(15), seconds(3600));
      const Json* headers = member(reply, {"storage", "upload", "headers"});
      auto put = put_storage(client, *url, headers != nullptr ? *headers : Json(), file);
      // A file that cannot be opened is a local fault that a retry would only delay. It is
      // recognised by its message, so this text and the one in put_storage must stay identical.
      if (!put && put.error() == "File video tidak dapat dibuka.") return fail(put.error());
      // Final at once, since another attempt would send the same file to the same refusal.
      if (put && put->status == 400) {
        return fail(
            "Penyimpanan sementara menolak file (checksum tidak cocok). File klip mungkin berubah; render ulang lalu "
            "coba lagi.");
      }
      if (!put || !put->ok()) {
        const std::string detail = put ? "HTTP " + http_status_text(put->status) : put.error().message();
        // The third failure gives up. The two before it wait 2 and then 4 seconds, because the
        // count is raised before the shift.
        if (failed_puts >= 2) {
          return fail("Upload ke penyimpanan sementara gagal setelah 3 percobaan (" + detail +
                      "). Coba Lagi akan mengulang.");
        }
        emit_social_progress(app_, item_id_, 0, "Koneksi upload terputus; mencoba lagi...");
        ++failed_puts;
        clock.sleep(seconds(1LL << failed_puts));
        continue;
      }
    } else if (state != "uploaded") {
      return fail("Status penyimpanan upload tidak dikenal: " + state);
    }
    // Stored: the service takes it from here.
    emit_social_progress(app_, item_id_, 92, "Platform sedang mengambil dan memproses video...");
    const HttpClient completion = http_client_with(seconds(15), seconds(2100));
    // Loaded only now, because queueing and uploading may have taken hours. A stale token is
    // renewed before the completion request instead of waiting for a 401.
    IdentitySession session = TRY(stored_session(app_));
    if (session_needs_refresh(session)) session = TRY(refreshed(app_, completion, config_, session));
    return complete(completion, session, "/storage/complete");
  }
}

// Asks the service to finish the job and returns its reply. Having no reply does not prove
// failure, as the platform may already be publishing, so the job is polled then and the request is
// not repeated.
Result<Json> Publisher::complete(const HttpClient& client, IdentitySession session, std::string_view tail) {
  // Captures the session by reference, so the second call after a refresh carries the new token.
  const auto send = [&] {
    HttpRequest request = client.request("POST", config_.issuer + publish_path(job_id_, tail));
    request.header("Authorization", bearer(session.access_token));
    return http_send(request);
  };
  auto reply = send();
  if (!reply) return wait_for_publish();
  if (reply->status == 401) {
    session = TRY(refreshed(app_, client, config_, session));
    reply = send();
    if (!reply) return wait_for_publish();
  }
  if (polls_on_status(reply->status)) return wait_for_publish();
  auto value = read_backend_json(*reply, kCompletionContext);
  if (!value) return fail(value.error().message);
  return std::move(*value);
}

// Reads the job every 5 seconds until it is published, has failed or time runs out. The limit is
// tested before each wait, so the function cannot poll forever even if no read succeeds.
Result<Json> Publisher::wait_for_publish() {
  emit_social_progress(app_, item_id_, 95, "Platform masih memproses video; menunggu hasil publikasi...");
  auto& clock = account_clock();
  const auto started = clock.monotonic();
  std::optional<std::string> last_error;
  for (;;) {
    if (clock.monotonic() - started >= kPollLimit) {
      if (last_error)
        return fail("Status publikasi tidak dapat dibaca: " + *last_error + ". Coba Lagi untuk memeriksa ulang.");
      return fail(
          "Platform belum selesai memproses setelah 15 menit. Buka akun platform untuk memeriksa, lalu Coba Lagi bila "
          "belum terbit.");
    }
    clock.sleep(kPollInterval);
    auto reply = backend_get_json(app_, config_, publish_path(job_id_), "Membaca status publikasi gagal");
    // One failed read does not end the wait; its message is kept to explain a later timeout.
    if (!reply) {
      last_error = reply.error();
      continue;
    }
    const std::string status = text_at(*reply, {"status"}).value_or("");
    if (status == "ready" || status == "uploaded" || status == "uploading" || status == "processing") continue;
    if (status == "published") return std::move(*reply);
    // Anything not listed above is final, including a reply without a status, which reads as empty
    // text. The service's own message is preferred to the general one.
    if (auto message = text_at(*reply, {"error", "message"})) return fail(*message);
    return fail("Publikasi sosial gagal.");
  }
}

}  // namespace

std::optional<std::uint64_t> reported_bytes_uploaded(const Json& reply) { return count_at(reply, "bytes_uploaded"); }

std::uint64_t chunk_length(const Json& init_reply) {
  const auto asked = count_at(init_reply, "chunk_size");
  if (!asked) return kMaxChunkSize;
  // A requested size of 0 becomes 1 so that the upload always advances, and the upper bound limits
  // the buffer held in memory.
  return std::clamp<std::uint64_t>(*asked, 1, kMaxChunkSize);
}

bool session_needs_refresh(const IdentitySession& session) { return !session_is_fresh(session); }

std::string job_segment(const std::string& job_id) { return percent_encode(job_id); }

void emit_social_progress(app::AppHandle& app, const std::string& item_id, std::uint64_t progress,
                          const std::string& message) {
  (void)app.emit_all("social-upload-progress",
                     Json{{"item_id", item_id}, {"message", message}, {"progress", progress}});
}

// Local checks and the hash come before the init request, so no job is opened for a file that
// cannot be read. The service may answer that the item is already published, and then nothing is
// uploaded.
Result<Json> publish_social_video(app::AppHandle& app, const SocialPublishRequest& request) {
  if (request.platform != "x" && request.platform != "instagram" && request.platform != "facebook") {
    return fail("Platform publikasi tidak valid.");
  }
  const ClipFile file = TRY(check_clip_file(request.file_path));
  const std::string sha256 =
      TRY(file_sha256_lower(file.path, "File video tidak dapat dibuka.", "File video gagal dibaca."));
  const IdentityConfig config = TRY(identity_config());
  const Json init = TRY(backend_post_json(app, config, "/zedodavivir/social/publish/init",
                                          init_body(request, sha256, file.size), "Membuat publish job gagal"));
  const std::string status = text_at(init, {"status"}).value_or("");
  if (status == "published") return init;
  if (status == "verification_required") {
    return fail(text_at(init, {"error", "message"}).value_or("Sesi provider perlu diperiksa sebelum mencoba lagi."));
  }
  const auto job_id = text_at(init, {"job_id"});
  if (!job_id) return fail("Server tidak memberikan publish job ID.");
  Publisher publisher(app, config, *job_id, request.item_id);
  // A missing or different transport falls through to the chunked upload.
  if (text_at(init, {"transport"}) == std::optional<std::string>("r2")) return publisher.storage(file);
  return publisher.chunked(file, init);
}

}  // namespace tarvoni::commercial
