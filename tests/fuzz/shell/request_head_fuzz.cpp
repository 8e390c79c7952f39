// The local-file server's request head: the request line and headers, then what the server
// does with them before a file is opened (the Range header, the encoded path after the token).
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "shell/byte_range.hpp"
#include "shell/local_file_address.hpp"
#include "shell/request_head.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto request = shell::parse_request_head(fuzz::as_text(data, size));
  if (!request) return 0;
  if (request->method.empty() || request->target.empty()) std::abort();
  for (const auto& [name, value] : request->headers) {
    if (name.empty()) std::abort();
    for (char c : name)
      if (c >= 'A' && c <= 'Z') std::abort();
  }
  const auto ranges = request->values("range");
  if (!ranges.empty()) (void)shell::parse_range_header(ranges.front(), 4096);
  std::string_view target = request->target;
  if (target.starts_with('/')) {
    target.remove_prefix(1);
    if (auto slash = target.find('/'); slash != std::string_view::npos)
      (void)shell::local_file_path_from_component(target.substr(slash + 1));
  }
  return 0;
}
