// The multi-stream manager's standard output, line by line, through the same handling as the
// reader thread: state effects, highlight candidates built into hook-queue items, events relayed.
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_input.hpp"
#include "hook_queue/enqueue.hpp"
#include "multistream/event_reader.hpp"
#include "multistream/multistream_state.hpp"
#include "support/fake_app_handle.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::FakeAppHandle app;
  multistream::ReaderContext context{app, std::make_shared<multistream::MultiStreamState>(),
                                     [](const Json& candidate) {
                                       return hook_queue::build_candidate_item(candidate, 1'700'000'000'000)
                                                  ? hook_queue::EnqueueOutcome::Inserted
                                                  : hook_queue::EnqueueOutcome::Rejected;
                                     },
                                     1};
  for (const auto line : fuzz::split(fuzz::as_text(data, size), '\n')) multistream::handle_manager_line(context, line);
  return 0;
}
