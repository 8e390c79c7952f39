/*
 * Turns how often a page process ended lately into a reload delay, and holds the latest reason
 * until it is taken.
 */
#include "shell/page_restarts.hpp"

#include <algorithm>

namespace tarvoni::shell {

std::chrono::milliseconds PageRestarts::ended(Clock::time_point now, std::string reason) {
  std::erase_if(recent_, [&](Clock::time_point at) { return now - at >= kWindow; });
  const std::size_t before = recent_.size();
  recent_.push_back(now);
  untold_ = std::move(reason);
  if (before == 0) return std::chrono::milliseconds(0);
  // 1 s, 2 s, 4 s ... for the second, third, fourth end in a row.
  const std::size_t doublings = std::min<std::size_t>(before - 1, 16);
  // Six ends within the window wait 1000 << 4, or 16 s; the seventh's 32 s is cut to 30 s.
  return std::min(kLongestWait, std::chrono::milliseconds(1000LL << doublings));
}

std::optional<std::string> PageRestarts::take_untold() { return std::exchange(untold_, std::nullopt); }

Json page_restarted_payload(const std::string& reason) { return Json{{"reason", reason}}; }

}  // namespace tarvoni::shell
