#pragma once
// The log of the tools a worker runs, for measuring and replaying them: when the environment
// variable TARVONI_TOOL_LOG names a file, every ffmpeg, ffprobe or other tool run appends one JSON
// line to it once the tool has ended:
//   {"argv":[...],"started":<seconds since the epoch>,"seconds":<wall time>,"exit":<code or null>}
// Lines from tools run side by side come whole, in the order the tools ended. Without the
// variable nothing is written.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvoni::worker {

inline constexpr const char* kToolLogVariable = "TARVONI_TOOL_LOG";

// Appends the line of one run when the log is on; a log that cannot be written is passed over.
void log_tool_run(const std::vector<std::string>& argv, std::chrono::system_clock::time_point started,
                  std::chrono::steady_clock::duration took, std::optional<int> exit_code);

}  // namespace tarvoni::worker
