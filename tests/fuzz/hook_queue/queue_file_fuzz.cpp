// hook-queue.json: read, written back and read again, which must give the same text.
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "hook_queue/queue_data.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = hook_queue::parse_queue_data(fuzz::as_text(data, size));
  if (!read) {
    if (read.error().empty()) std::abort();
    return 0;
  }
  const std::string written = hook_queue::serialize_queue_data(*read);
  const auto again = hook_queue::parse_queue_data(written);
  if (!again) std::abort();
  if (hook_queue::serialize_queue_data(*again) != written) std::abort();
  return 0;
}
