#pragma once
// Reads the control lines that the host writes to the worker's standard input, on a thread of
// its own: the AI configuration line first when --ai-config-stdin was given (kept in memory,
// never printed or logged), then "cancel" or JSON commands, one a line.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace tarvoni::worker {

class ControlReader {
 public:
  // `on_cancel` runs on the reader thread when "cancel" arrives.
  ControlReader(int fd, bool expect_ai_config, std::function<void()> on_cancel);
  ControlReader(const ControlReader&) = delete;
  ControlReader& operator=(const ControlReader&) = delete;

  // Starts the thread; it is detached and ends with the input (or with the program).
  void start();

  // Handles one line as the thread does (also used by the tests).
  void handle_line(std::string_view line);

  // Whether an AI configuration was received.
  bool has_ai_config() const;

  // The AI configuration line, waiting up to `limit` for the first line when one is expected
  // (the host writes it right after the start). Nothing when none came.
  std::optional<Json> ai_config(std::chrono::milliseconds limit) const;

 private:
  int fd_;
  bool expect_ai_config_;
  std::function<void()> on_cancel_;
  mutable std::mutex mutex_;
  mutable std::condition_variable first_line_seen_;
  bool first_line_ = true;
  std::optional<Json> ai_config_;
};

}  // namespace tarvoni::worker
