#pragma once
// Source prefetches by resume key: the running prefetch workers' handles, and a cancel flag per
// key. Two maps, each shared with the runs and behind its own lock; both empty at start-up.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "core/guarded.hpp"
#include "platform/process.hpp"

namespace tarvoni::processing {

// Owned by the map: whoever removes an entry closes both handles (closing the job handle ends
// the worker and everything it started).
struct RunningPrefetch {
  platform::WritePipe stdin_pipe;
  platform::JobHandle job;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;  // set from any thread, never cleared

struct PrefetchState {
  std::shared_ptr<Guarded<std::map<std::string, RunningPrefetch>>> running =
      std::make_shared<Guarded<std::map<std::string, RunningPrefetch>>>();
  std::shared_ptr<Guarded<std::map<std::string, CancelFlag>>> cancel_flags =
      std::make_shared<Guarded<std::map<std::string, CancelFlag>>>();
};

}  // namespace tarvoni::processing
