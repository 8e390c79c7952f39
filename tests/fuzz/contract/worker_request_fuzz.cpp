// The worker's reading of its command line: the arguments the host wrote (or anything else on
// the worker's argv). A request read is one the host could have built: the mode's value given
// exactly when the mode takes one, every flag declared for the mode with a value exactly when it
// is no switch, and its argv read back into the same request. A refusal says why.
#include <cstdlib>
#include <string>
#include <vector>

#include "contract/worker_request.hpp"
#include "fuzz/fuzz_input.hpp"

using namespace tarvoni;
using contract::FlagType;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by NUL bytes, as in /proc/<pid>/cmdline.
  std::vector<std::string> argv;
  if (size > 0)
    for (auto part : fuzz::split(fuzz::as_text(data, size), '\0')) argv.emplace_back(part);

  const auto request = contract::parse_worker_request(argv);
  if (!request) {
    if (request.error().empty()) std::abort();
    return 0;
  }
  const contract::ModeSpec& mode = request->mode();
  if ((mode.value == FlagType::Switch) != !request->mode_value().has_value()) std::abort();

  const std::vector<std::string> written = request->to_argv();
  for (std::size_t i = mode.flag.empty() ? 0 : (mode.value == FlagType::Switch ? 1 : 2); i < written.size(); ++i) {
    const contract::FlagSpec* spec = contract::find_flag(mode, written[i]);
    if (!spec) std::abort();
    if (spec->type != FlagType::Switch) ++i;
  }

  const auto again = contract::parse_worker_request(written);
  if (!again || &again->mode() != &mode || again->to_argv() != written) std::abort();
  return 0;
}
