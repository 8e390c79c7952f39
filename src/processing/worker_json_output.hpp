#pragma once
// Turning the captured output of a finished one-shot worker run into its JSON result, or into a
// message that quotes the end of what the worker wrote.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::processing {

// How many characters of each stream a message quotes.
inline constexpr std::size_t kWorkerOutputTailChars = 400;

// The last non-blank line of the output as one JSON value; when that line does not parse, the
// text from the first "{" to the end. Both streams are taken as UTF-8 with invalid sequences
// replaced. Otherwise one of the "Worker mengembalikan data tidak valid. …" / "Worker selesai
// tanpa keluaran. …" messages. The exit code is the caller's business.
Result<Json> parse_worker_json_output(std::string_view stdout_bytes, std::string_view stderr_bytes);

// The last 400 characters of the text (never cut inside a character), trimmed.
std::string worker_output_tail(std::string_view text);

}  // namespace tarvoni::processing
