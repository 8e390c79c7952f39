#pragma once
// YouTube publishing: two shared atomic flags, both false at start-up. The cancel command sets
// the cancel flag whether or not an upload runs.
#include <atomic>
#include <memory>

namespace tarvoni::youtube {

struct YouTubeState {
  std::shared_ptr<std::atomic<bool>> upload_running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tarvoni::youtube
