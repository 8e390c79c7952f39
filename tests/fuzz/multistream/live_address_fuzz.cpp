// Live-stream addresses: the platform by host, whether the address names a watchable live
// stream, and the duplicate key a stream is watched under.
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "multistream/live_address.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto platform = multistream::live_platform_of_host(text);
  const bool live = multistream::is_live_address(text);
  const auto key = multistream::stream_url_key(text);
  if (live && !platform) std::abort();  // a live address always names its platform
  if (key && key->empty()) std::abort();
  return 0;
}
