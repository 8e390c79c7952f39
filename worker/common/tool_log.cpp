#include "worker/common/tool_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/json.hpp"

namespace tarvoni::worker {

void log_tool_run(const std::vector<std::string>& argv, std::chrono::system_clock::time_point started,
                  std::chrono::steady_clock::duration took, std::optional<int> exit_code) {
  const char* path = std::getenv(kToolLogVariable);
  if (path == nullptr || *path == '\0') return;
  const auto millis = [](auto span) {
    return std::round(std::chrono::duration<double>(span).count() * 1000.0) / 1000.0;
  };
  OrderedJson line{{"argv", argv},
                   {"started", millis(started.time_since_epoch())},
                   {"seconds", millis(took)},
                   {"exit", exit_code ? Json(*exit_code) : Json(nullptr)}};
  const std::string text = to_compact_json(line) + "\n";
  // One write per line to a file opened for appending: lines of tools run by other threads or
  // other workers do not mix.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace tarvoni::worker
