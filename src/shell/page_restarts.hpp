#pragma once
// When a window's page is loaded again after its page process ended, and what the new page is
// told. The first end in a while reloads at once; ends that follow each other closely (a page that
// takes its process down as it starts) wait longer each time, so a failing page never keeps the
// program reloading it without pause. Used on the main thread only.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarvoni::shell {

// The event the reloaded page hears once, with {"reason": "crashed" | "memory" | "ended"}.
inline constexpr const char* kPageRestartedEvent = "page-process-restarted";

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  // Ends within this span of each other count as one run of ends.
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::chrono::milliseconds kLongestWait{30'000};

  // The page process ended at `now` for `reason`: how long to wait before loading the page again.
  // The reason is kept for the new page until it is told.
  std::chrono::milliseconds ended(Clock::time_point now, std::string reason);
  // The reason not told yet, taken (so it is told once), or nothing.
  std::optional<std::string> take_untold();

 private:
  std::vector<Clock::time_point> recent_;
  std::optional<std::string> untold_;
};

Json page_restarted_payload(const std::string& reason);

}  // namespace tarvoni::shell
