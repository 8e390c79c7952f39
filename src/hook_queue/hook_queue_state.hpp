#pragma once
// The hook queue: an empty queue, not paused, a concurrency of 2, sequence number 0, no saved
// settings and no wake-up channel at start-up.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/wake_channel.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"

namespace tarvoni::hook_queue {

struct HookQueueData {
  std::vector<Json> items;
  bool paused = false;
  std::uint32_t concurrency = 2;
  std::uint64_t seq = 0;
  std::optional<Json> settings;
  std::optional<app::WakeChannel::Sender> wake;
};

struct HookQueueState {
  Guarded<HookQueueData> queue;
};

}  // namespace tarvoni::hook_queue
