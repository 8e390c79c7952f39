/*
 * Prepares a search text and a result count, then hands both to one worker run. The steps are
 * separate: the run uses its query and limit as given, so a caller applies checked_search_query
 * and search_result_limit first.
 */
#include "multistream/livestream_search.hpp"

#include <algorithm>

#include "contract/worker_request.hpp"
#include "core/utf8.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::multistream {

namespace {

// The byte length of a UTF-8 character from its first byte. A stray continuation byte also answers
// 4, so the caller must bound the step.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  return 4;
}

bool starts_with_space(std::string_view text) { return trim_unicode_start(text).size() != text.size(); }

}  // namespace

std::string normalize_search_query(std::string_view query) {
  std::string normalized;
  std::string_view rest = trim_unicode(query);
  while (!rest.empty()) {
    std::size_t word = 0;
    while (word < rest.size() && !starts_with_space(rest.substr(word)))
      word += sequence_length(static_cast<unsigned char>(rest[word]));
    // A cut-off character at the end can step past the text; without this bound the next substr
    // would throw.
    word = std::min(word, rest.size());
    if (!normalized.empty()) normalized += ' ';
    normalized.append(rest.substr(0, word));
    rest = trim_unicode_start(rest.substr(word));
  }
  return normalized;
}

std::uint64_t search_result_limit(std::optional<std::uint64_t> limit) {
  // For example 0 becomes 1 and 50 becomes 20.
  return std::clamp<std::uint64_t>(limit.value_or(12), 1, 20);
}

Result<std::string> checked_search_query(std::string_view query) {
  std::string normalized = normalize_search_query(query);
  // Counted after normalising, in characters rather than bytes: "a    " is one character and is
  // refused.
  const std::size_t length = utf8_length(normalized);
  if (length < 2 || length > 100) return fail(kSearchLengthRefused);
  return normalized;
}

Result<Json> run_multistream_search(app::AppHandle& app, const std::string& query, std::uint64_t limit,
                                    const processing::WorkerSearch& search) {
  contract::WorkerRequest request("--multistream-search", query);
  request.set("--search-limit", std::to_string(limit));
  return processing::run_worker_json(app, std::move(request), search);
}

}  // namespace tarvoni::multistream
