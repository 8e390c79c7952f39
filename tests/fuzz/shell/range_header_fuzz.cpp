// The Range header of a local-file request: the answer must lie inside the file, whatever the
// header and the file's size.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.hpp"
#include "shell/byte_range.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first eight bytes choose the file size (when there are that many), the rest is the header.
  std::uint64_t file_size = 1000;
  std::string_view header = fuzz::as_text(data, size);
  if (size >= 8 && header.starts_with("bytes") == false) {
    std::memcpy(&file_size, data, 8);
    header.remove_prefix(8);
  }
  for (const std::uint64_t length : {file_size, std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}}) {
    const auto answer = shell::parse_range_header(header, length);
    if (answer.kind == shell::RangeKind::Partial) {
      if (answer.range.first > answer.range.last || answer.range.last >= length) std::abort();
      (void)shell::content_range_value(answer, length);
    }
  }
  return 0;
}
