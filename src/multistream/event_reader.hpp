#pragma once
// The manager's standard output: each JSON line is an event that may change the monitoring
// state, is handed to the hook queue (highlight candidates) and otherwise reaches the interface
// as "multistream-event". When the output ends, the state is cleared and "manager_stopped" sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "hook_queue/enqueue.hpp"
#include "multistream/multistream_state.hpp"
#include "platform/process.hpp"

namespace tarvoni::multistream {

inline constexpr std::string_view kMultiStreamEventName = "multistream-event";
inline constexpr const char* kHookQueueFullWarning =
    "Antrean hook penuh; kandidat baru dilepas. Selesaikan atau bersihkan antrean.";

// Where highlight candidates go (the hook queue's enqueue in the program).
using CandidateSink = std::function<hook_queue::EnqueueOutcome(const Json&)>;

struct ReaderContext {
  app::AppHandle& app;
  std::shared_ptr<MultiStreamState> state;
  CandidateSink enqueue;
  std::uint64_t generation = 0;  // of the manager whose output this is
};

// The state effect of one event (nothing for types without one).
void apply_manager_event(MultiStreamState& state, const Json& event);
// One line of the manager's output: parsed, applied, enqueued or forwarded. A line that is not
// valid UTF-8 or not JSON is dropped.
void handle_manager_line(ReaderContext& context, std::string_view line);
// The thread body: every line, then the cleanup.
void run_manager_stdout_reader(ReaderContext context, platform::ReadPipe stdout_pipe);
// The cleanup after the manager's output ended (exposed for tests).
void clear_after_manager_end(ReaderContext& context);

}  // namespace tarvoni::multistream
