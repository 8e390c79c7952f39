// Deep links: a launch's command line with one argument, handed on only when it is an address
// of one of the program's schemes.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "shell/deep_link_arguments.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by NUL bytes, as in /proc/<pid>/cmdline.
  std::vector<std::string> arguments{"tarvoni"};
  for (auto part : fuzz::split(fuzz::as_text(data, size), '\0')) arguments.emplace_back(part);
  const std::vector<std::string> schemes{"zedodavivir", "Tarvoni"};
  const auto link = shell::deep_link_from_arguments(arguments, schemes);
  if (link && (arguments.size() != 2 || *link != arguments[1])) std::abort();
  return 0;
}
