// The local-thumbnail extraction's captured output (see worker_run_input.hpp for the input's
// form): the thumbnail path the worker reports, null, or the one refusal.
#include <cstdlib>

#include "fuzz/worker_run_input.hpp"
#include "processing/local_thumbnail_probe.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto output = fuzz::worker_run(fuzz::as_text(data, size));
  const auto answer = processing::read_thumbnail_output(output);
  fuzz::check_answer(answer);
  if (!answer) {
    // Only the output of a run that succeeded is read at all.
    if (!output.status.success() || answer.error() != "Worker returned invalid data.") std::abort();
    return 0;
  }
  if (!answer->is_null() && !answer->is_string()) std::abort();
  if (!output.status.success() && !answer->is_null()) std::abort();
  return 0;
}
