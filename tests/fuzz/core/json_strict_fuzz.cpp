// The strict JSON reader and its relatives: one value, no trailing data, no repeated key, the
// limits of a message from outside, and the writers fed with whatever the readers accepted.
#include <cstdlib>

#include "core/json.hpp"
#include "fuzz/fuzz_input.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto strict = parse_json_strict(text);
  const auto reporting = parse_json_reporting(text);
  const auto message = parse_json_message(text, {4096, 16});
  const auto loose = parse_json(text);

  // What the strict reader takes, the others take too, as the same value.
  if (strict) {
    if (!reporting || *reporting != *strict) std::abort();
    if (!loose || *loose != *strict) std::abort();
    // Written and read back, the value is unchanged (numbers included).
    const auto again = parse_json_strict(to_compact_json(*strict));
    if (!again || *again != *strict) std::abort();
    (void)to_pretty_json(*strict);
    if (auto capped = to_pretty_json_capped(*strict, 256); capped && capped->size() > 256) std::abort();
  } else if (strict.error().empty()) {
    std::abort();  // every refusal says why
  }
  if (message && !strict) std::abort();
  if (!message && message.error().empty()) std::abort();
  return 0;
}
