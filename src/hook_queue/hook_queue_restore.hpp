#pragma once
// Start-up restore of the saved hook queue. The hook queue itself comes later; until then the
// restore only says so.
#include <cstdio>

#include "app/app_handle.hpp"
#include "hook_queue/hook_queue_state.hpp"

namespace tarvoni::hook_queue {

inline void restore_hook_queue(app::AppHandle& /*app*/, HookQueueState& /*state*/) {
  std::fputs("hook queue: not available yet; nothing restored\n", stderr);
}

}  // namespace tarvoni::hook_queue
