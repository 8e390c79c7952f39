// Live-stream search: the worker run's captured output (see worker_run_input.hpp for the input's
// form) read as the search answer; with the first byte's top bit set, the rest is instead a search
// text from the interface, normalised and bounded.
#include <cstdlib>

#include "core/utf8.hpp"
#include "fuzz/worker_run_input.hpp"
#include "multistream/livestream_search.hpp"
#include "processing/worker_run.hpp"

using namespace tarvoni;

namespace {

void check_query(std::string_view query) {
  const std::string normalized = multistream::normalize_search_query(query);
  // The interface's texts arrive as JSON strings, so always as UTF-8; other bytes only must not
  // break the normaliser.
  if (!is_valid_utf8(query)) {
    (void)multistream::checked_search_query(query);
    return;
  }
  // No space at either end, none doubled, and normalising again changes nothing.
  if (trim_unicode(normalized).size() != normalized.size()) std::abort();
  if (normalized.find("  ") != std::string::npos) std::abort();
  if (multistream::normalize_search_query(normalized) != normalized) std::abort();
  if (!is_valid_utf8(normalized)) std::abort();
  const auto checked = multistream::checked_search_query(query);
  if (checked) {
    if (*checked != normalized) std::abort();
    const auto length = utf8_length(*checked);
    if (length < 2 || length > 100) std::abort();
  } else if (checked.error() != multistream::kSearchLengthRefused) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  if (!text.empty() && (static_cast<unsigned char>(text.front()) & 0x80) != 0) {
    check_query(text.substr(1));
    return 0;
  }
  const auto output = fuzz::worker_run(text);
  const auto answer = processing::last_line_answer(output);
  // A failed run answers its standard error, which may be empty.
  fuzz::check_answer(answer, !output.status.success());
  if (answer && !output.status.success()) std::abort();
  return 0;
}
