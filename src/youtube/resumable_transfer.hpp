#pragma once
// Sending a clip into a YouTube resumable-upload session: ask first how many bytes the session
// holds, send the rest in chunks of at most 8 MiB with Content-Range, learn the position from each
// 308, retry transient failures after a doubling wait, and stop cleanly on a stop request,
// leaving the session usable for a later command.
//
// Every pass that does not move the upload forward counts as an attempt (a failed request, a
// chunk the session did not take, and a question for the final answer that gets 308 instead), so
// a misbehaving server ends the transfer after five of them instead of holding it forever.
// Redirects are never followed: the session address and its token go to the checked host only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "youtube/clip_probe.hpp"
#include "youtube/upload_request.hpp"

namespace tarvoni::youtube {

inline constexpr std::uint64_t kTransferChunkSize = 8'388'608;
inline constexpr int kTransferAttempts = 5;
inline constexpr std::size_t kMaxAnswerBytes = 1'048'576;

struct TransferOutcome {
  enum class Kind { Completed, Refused, Interrupted };
  Kind kind = Kind::Interrupted;
  Json answer;          // Completed: YouTube's final JSON answer
  std::string code;     // Refused: "GOOGLE_UPLOAD_HTTP_<status>"
  std::string message;  // Refused, Interrupted: the text the command answers
};

struct TransferInput {
  OpenClip& clip;
  std::string session_url;
  std::optional<std::string> upload_token;
  const std::atomic<bool>& cancelled;
  // Bytes YouTube holds, after every answer that tells.
  std::function<void(std::uint64_t held)> on_position;
};

// Fails only when the HTTP client cannot be built ("HTTP client YouTube tidak tersedia.").
Result<TransferOutcome> run_transfer(const TransferInput& input);

// One position query to an earlier session: YouTube's final answer when that session already
// holds the whole file and has made the video, else nothing (no answer, 308, refusal, ...).
std::optional<Json> finished_session_answer(const std::string& session_url, std::uint64_t size);

// "bytes <first>-<last>/<size>"
std::string chunk_range(std::uint64_t held, std::uint64_t length, std::uint64_t size);
// The position a 308 names (its Range header, or 0 without one), or the Interrupted text.
Result<std::uint64_t> position_after_308(const std::optional<std::string>& range, std::uint64_t size);
// The result of YouTube's final answer, or "ID video tidak valid. ...".
Result<UploadResult> result_from_answer(const Json& answer);

}  // namespace tarvoni::youtube
