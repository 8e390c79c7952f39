// The Quality Gate run's captured output (see worker_run_input.hpp for the input's form): the
// worker's verdict, answered unchanged, its error, or the gate's own message.
#include <cstdlib>

#include "fuzz/worker_run_input.hpp"
#include "processing/worker_run.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto output = fuzz::worker_run(fuzz::as_text(data, size));
  const auto answer = processing::last_line_answer(output, "Quality Gate gagal.");
  fuzz::check_answer(answer);
  if (answer && !output.status.success()) std::abort();
  if (!answer && output.status.success() && !answer.error().starts_with("Worker ")) std::abort();
  return 0;
}
