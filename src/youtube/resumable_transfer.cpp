/*
 * Drives a clip through a YouTube resumable session and turns the replies into an outcome. Each
 * pass of run_transfer builds a request with session_request, either asks for the position or
 * sends one chunk, and lets the status choose between another pass and an end. The position comes
 * from the 308 answers through position_after_308, not from what was sent. A transfer that ends
 * early is returned as an Interrupted or Refused outcome, not as an error. finished_session_answer
 * and result_from_answer work outside that loop.
 */
#include "youtube/resumable_transfer.hpp"

#include <charconv>
#include <cstdlib>

#include "commercial/account_clock.hpp"
#include "commercial/identity_config.hpp"
#include "core/http_client.hpp"
#include "youtube/upload_session.hpp"

namespace tarvoni::youtube {
namespace {

using namespace std::chrono_literals;
using Kind = TransferOutcome::Kind;

TransferOutcome interrupted(std::string message) {
  return TransferOutcome{Kind::Interrupted, {}, {}, std::move(message)};
}

// result_from_answer puts the id into a web address without escaping, which this alphabet allows.
bool is_video_id(const std::string& id) {
  if (id.size() != 11) return false;
  for (const char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::filesystem::path> upload_ca_file() {
  const char* value = std::getenv(kUploadCaFileSetting);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// A PUT to the session address exactly as stored; the token goes with it only when there is one.
HttpRequest session_request(const std::string& url, const std::optional<std::string>& token) {
  HttpRequest request;
  request.method = "PUT";
  request.url = url;
  request.connect_timeout = 10s;
  request.timeout = 90s;
  request.user_agent = std::string(commercial::kUserAgent);
  request.follow_redirects = false;
  request.ca_file = upload_ca_file();
  if (token) request.header("Authorization", "Bearer " + *token);
  return request;
}

}  // namespace

// No token is sent. Without a body_sink the answer is read from reply->body, and a 200 whose body
// is not JSON gives nothing too.
std::optional<Json> finished_session_answer(const std::string& session_url, std::uint64_t size) {
  HttpRequest request = session_request(session_url, std::nullopt);
  request.max_body_bytes = kMaxAnswerBytes;
  request.header("Content-Range", "bytes */" + std::to_string(size));
  const auto reply = http_send(request);
  if (!reply || (reply->status != 200 && reply->status != 201)) return std::nullopt;
  return parse_json(reply->body);
}

// The last byte is inclusive: held 8388608, length 8388608 and size 20000000 give "bytes
// 8388608-16777215/20000000". The length must be at least 1, or the last byte would come before
// the first.
std::string chunk_range(std::uint64_t held, std::uint64_t length, std::uint64_t size) {
  return "bytes " + std::to_string(held) + "-" + std::to_string(held + length - 1) + "/" + std::to_string(size);
}

Result<std::uint64_t> position_after_308(const std::optional<std::string>& range, std::uint64_t size) {
  if (!range) return std::uint64_t{0};
  for (const char c : *range) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7e)) return fail("Header posisi upload tidak valid.");
  }
  const std::string invalid = "YouTube mengembalikan posisi upload tidak valid.";
  std::string_view rest(*range);
  if (!rest.starts_with("bytes=0-")) return fail(invalid);
  rest.remove_prefix(8);
  // std::from_chars takes no plus sign, so a single one is removed first.
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return fail(invalid);
  std::uint64_t last = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), last);
  // The header names the last byte held, so "bytes=0-8388607" means position 8388608. UINT64_MAX
  // is refused because adding 1 would wrap to 0.
  if (error != std::errc() || end != rest.data() + rest.size() || last == UINT64_MAX) return fail(invalid);
  if (last + 1 > size) return fail("Posisi upload YouTube melebihi ukuran file.");
  return last + 1;
}

Result<UploadResult> result_from_answer(const Json& answer) {
  const auto id = answer.is_object() ? answer.find("id") : answer.end();
  if (id == answer.end() || !id->is_string() || !is_video_id(id->get<std::string>())) {
    return fail("ID video tidak valid. Periksa YouTube Studio; jangan membuat upload baru.");
  }
  // A missing or unfamiliar status leaves "unknown" instead of failing, as the id has already been
  // accepted.
  std::string privacy = "unknown";
  if (const auto status = answer.find("status"); status != answer.end() && status->is_object()) {
    if (const auto value = status->find("privacyStatus"); value != status->end() && value->is_string()) {
      const std::string text = value->get<std::string>();
      if (text == "public" || text == "unlisted" || text == "private") privacy = text;
    }
  }
  const std::string video_id = id->get<std::string>();
  // is_short is fixed at true and not taken from the answer; the Shorts test itself belongs to
  // read_probe_report.
  return UploadResult{video_id, "https://www.youtube.com/shorts/" + video_id, privacy, false, true};
}

Result<TransferOutcome> run_transfer(const TransferInput& input) {
  OpenClip& clip = input.clip;
  const std::uint64_t size = clip.size;
  auto& clock = commercial::account_clock();
  std::uint64_t held = 0;
  std::uint64_t furthest = 0;  // the furthest position YouTube has named in this transfer
  bool ask_position = true;
  int attempts = 0;
  std::string chunk;
  std::string answer;
  bool answer_too_large = false;

  for (;;) {
    if (input.cancelled.load()) return interrupted(kStopped);
    if (attempts >= kTransferAttempts) {
      return interrupted("Upload terhenti setelah 5 percobaan. Klik Lanjutkan untuk memulihkan sesi yang sama.");
    }
    // The wait is 40 steps of 25 ms, or 1 s, after the first attempt and 320 steps, or 8 s, after
    // the fourth; the fifth has already ended the loop above.
    if (attempts > 0) {
      // (5 x 2^attempts) x 100 ms, watched in short steps so that a stop request ends it at once.
      const int steps = (5 << attempts) * 4;
      for (int step = 0; step < steps; ++step) {
        if (input.cancelled.load()) return interrupted(kStopped);
        clock.sleep(25ms);
      }
      if (input.cancelled.load()) return interrupted(kStopped);
    }

    HttpRequest request = session_request(input.session_url, input.upload_token);
    answer.clear();
    answer_too_large = false;
    // An oversized answer sets a flag instead of failing the request, so the status still arrives.
    // Only a 200 or 201 needs the body, and only there does the flag end the transfer.
    request.body_sink = [&](std::string_view bytes) -> Status {
      if (answer.size() + bytes.size() > kMaxAnswerBytes) {
        answer_too_large = true;
      } else {
        answer.append(bytes);
      }
      return {};
    };

    // With all bytes held there is no chunk left to send, so the pass asks for the final answer.
    // This also keeps the chunk length below at 1 or more.
    const bool query = ask_position || held == size;
    const bool asks_for_end = query && held == size;
    std::uint64_t expected_end = size;
    if (query) {
      // No body: the client sends "Content-Length: 0" itself.
      request.header("Content-Range", "bytes */" + std::to_string(size));
    } else {
      // Bytes from two states of the file must not meet in one session, so a size or time that
      // differs from open_clip's ends the transfer before the chunk is read.
      const auto facts = clip.file.facts();
      if (!facts || facts->size != clip.size || facts->modified_ns != clip.modified_ns) {
        return interrupted("File klip berubah atau tidak dapat dibaca. Upload dihentikan.");
      }
      const std::uint64_t length = std::min(kTransferChunkSize, size - held);
      chunk.resize(length);
      const auto got = clip.file.read_at(held, chunk.data(), length);
      if (!got || *got != length) return interrupted("File klip berubah atau tidak dapat dibaca. Upload dihentikan.");
      request.header("Content-Range", chunk_range(held, length, size));
      request.bytes_body(chunk, "video/mp4");
      expected_end = held + length;
    }

    auto reply = http_send(request);
    // After a lost reply or one of these statuses the session may have kept part of the chunk, so
    // the next pass asks for the position before sending more. 501 is left out and ends the
    // transfer at the bottom of the loop.
    if (!reply.has_value() || (reply->status >= 500 && reply->status <= 504 && reply->status != 501)) {
      ++attempts;
      ask_position = true;
      continue;
    }
    const long status = reply->status;
    if (status == 200 || status == 201) {
      if (answer_too_large) return interrupted("Respons YouTube terlalu besar.");
      auto parsed = parse_json(answer);
      if (!parsed) return interrupted("Respons YouTube tidak valid; lanjutkan sesi yang sama.");
      return TransferOutcome{Kind::Completed, std::move(*parsed), {}, {}};
    }
    if (status == 308) {
      auto position = position_after_308(reply->header("range"), size);
      if (!position) return interrupted(position.error());
      if (*position > expected_end) return interrupted("YouTube mengakui byte yang belum dikirim. Sesi dihentikan.");
      // Only a new furthest position clears the attempts. If the server falls back from 16777216
      // to 8388608, that costs one attempt, and regaining 16777216 does not give it back, so a
      // server that swings between the two still runs out of attempts.
      if (*position > furthest) {
        furthest = *position;
        attempts = 0;
      } else if (*position <= held && (!query || asks_for_end)) {
        // Neither a sent chunk nor a question for the final answer moved anything.
        ++attempts;
      }
      held = *position;
      ask_position = held == size;
      // The value can be lower than the one before, since the server may name an earlier position.
      if (input.on_position) input.on_position(held);
      continue;
    }
    // Unlike the 5xx statuses above, these are not tried again; a 403 gives the code
    // GOOGLE_UPLOAD_HTTP_403.
    if (status >= 400 && status <= 499) {
      const std::string code = std::to_string(status);
      return TransferOutcome{
          Kind::Refused,
          {},
          "GOOGLE_UPLOAD_HTTP_" + code,
          "YouTube menolak upload (HTTP " + code + "). Periksa izin, kuota, dan status channel di YouTube Studio."};
    }
    // Redirects end here as well, because session_request turns following them off.
    return interrupted("Respons upload YouTube tidak didukung (HTTP " + std::to_string(status) + ").");
  }
}

}  // namespace tarvoni::youtube
