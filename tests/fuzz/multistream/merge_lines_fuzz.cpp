// The merge worker's run (see worker_run_input.hpp for the input's form): each line of its
// standard output read as the reader does (progress forwarded, the last completion kept), then
// the answer from how it ended and its standard error.
#include <cstdlib>
#include <optional>

#include "fuzz/worker_run_input.hpp"
#include "multistream/clip_merge.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto output = fuzz::worker_run(fuzz::as_text(data, size));
  std::optional<Json> completed;
  for (auto line : fuzz::split(output.stdout_bytes, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto read = multistream::read_merge_line(line);
    if (!read) continue;
    if (!read->value.is_object()) std::abort();
    const char* type = read->kind == multistream::MergeLineKind::Progress ? "multistream_merge_progress"
                                                                          : "multistream_merge_completed";
    if (read->value.value("type", Json()) != type) std::abort();
    (void)to_compact_json(read->value);  // relayed to the interface as it is
    if (read->kind == multistream::MergeLineKind::Completed) completed = std::move(read->value);
  }
  const bool had_completion = completed.has_value();
  const auto answer = multistream::merge_answer(output.status, std::move(completed), output.stderr_bytes);
  fuzz::check_answer(answer);
  if (answer.has_value() != (output.status.success() && had_completion)) std::abort();
  return 0;
}
