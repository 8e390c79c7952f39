#include "worker/protocol/control_reader.hpp"

#include <thread>

#include "core/utf8.hpp"
#include "platform/process.hpp"

namespace tarvoni::worker {

ControlReader::ControlReader(int fd, bool expect_ai_config, std::function<void()> on_cancel)
    : fd_(fd), expect_ai_config_(expect_ai_config), on_cancel_(std::move(on_cancel)) {}

void ControlReader::start() {
  std::thread([this] {
    platform::ReadPipe pipe(fd_);
    platform::LineReader reader(pipe);
    for (;;) {
      auto line = reader.next();
      if (!line || !*line) break;
      handle_line(**line);
    }
    {
      std::lock_guard lock(mutex_);
      first_line_ = false;
    }
    first_line_seen_.notify_all();
    // The end of the input is no request to stop: the host closes it only when it drops the
    // job, and then ends the worker itself.
  }).detach();
}

void ControlReader::handle_line(std::string_view line) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = first_line_;
  }
  std::optional<Json> config;
  if (first && expect_ai_config_) {
    config = parse_json(line);
    if (config && !config->is_object()) config.reset();
  }
  const bool was_config = config.has_value();
  {
    // The configuration is in place before anyone waiting for the first line wakes.
    std::lock_guard lock(mutex_);
    first_line_ = false;
    if (config) ai_config_ = std::move(config);
  }
  if (first) first_line_seen_.notify_all();
  if (was_config) return;
  const std::string_view command = trim_unicode(line);
  if (command == "cancel") {
    on_cancel_();
    return;
  }
  // JSON commands ({"command": "analysis_decision", ...}) answer questions this worker never
  // asks; they are read and let go.
}

std::optional<Json> ControlReader::ai_config(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  if (expect_ai_config_)
    first_line_seen_.wait_for(lock, limit, [this] { return !first_line_ || ai_config_.has_value(); });
  return ai_config_;
}

bool ControlReader::has_ai_config() const {
  std::lock_guard lock(mutex_);
  return ai_config_.has_value();
}

}  // namespace tarvoni::worker
