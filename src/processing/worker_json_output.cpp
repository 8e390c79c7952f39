/*
 * Extracts the JSON answer from a finished worker's output, or builds a message from the ends of
 * both streams. Both streams are made valid UTF-8 first, so parsing, trimming and quoting all work
 * on the same repaired text.
 */
#include "processing/worker_json_output.hpp"

#include <optional>

#include "core/utf8.hpp"

namespace tarvoni::processing {

namespace {

// The last line of the text that is not blank, with its line ending removed.
std::optional<std::string_view> last_non_blank_line(std::string_view text) {
  // Walks backwards with `end` just past the current line. For "{}\r\n\n" it goes 5, 4, 3, skips
  // two blank lines and answers "{}".
  std::size_t end = text.size();
  while (true) {
    // At 0, `end - 1` would wrap round and search the whole text again, so a text starting with a
    // newline could loop forever.
    const std::size_t newline = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!trim_unicode(line).empty()) return line;
    if (newline == std::string_view::npos) return std::nullopt;
    end = newline;
  }
}

}  // namespace

std::string worker_output_tail(std::string_view text) {
  return std::string(trim_unicode(utf8_last_chars(text, kWorkerOutputTailChars)));
}

Result<Json> parse_worker_json_output(std::string_view stdout_bytes, std::string_view stderr_bytes) {
  const std::string output = utf8_lossy(stdout_bytes);
  const std::string errors = utf8_lossy(stderr_bytes);

  if (auto line = last_non_blank_line(output)) {
    if (auto value = parse_json(*line)) return std::move(*value);
  }
  // Serves an object printed over several lines, whose last line is only "}". Log text before it
  // does no harm unless it holds a brace itself.
  if (const auto brace = output.find('{'); brace != std::string::npos) {
    if (auto value = parse_json(std::string_view(output).substr(brace))) return std::move(*value);
  }

  // Output of nothing but white space counts as no output.
  const bool has_output = !trim_unicode(output).empty();
  const std::string error_tail = worker_output_tail(errors);
  if (has_output) {
    std::string message = "Worker mengembalikan data tidak valid. Output terakhir: " + worker_output_tail(output);
    if (!error_tail.empty()) message += ". Error terakhir: " + error_tail;
    return fail(std::move(message));
  }
  if (!error_tail.empty()) return fail("Worker selesai tanpa keluaran. Error terakhir: " + error_tail);
  return fail("Worker selesai tanpa keluaran.");
}

}  // namespace tarvoni::processing
