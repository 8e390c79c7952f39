#pragma once
// Source prefetches by resume key: the running prefetch workers' handles, and a cancel flag per
// key. Two maps, each shared with the runs and behind its own lock; both empty at start-up.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/guarded.hpp"
#include "platform/process.hpp"

namespace tarvoni::processing {

// Owned by the map: whoever removes an entry closes both handles (closing the job handle ends
// the worker and everything it started). `run_id` tells the run that made the entry from a later
// run of the same key (a descriptor number can be reused once the entry's pipe is closed); 0 is
// no run's id.
struct RunningPrefetch {
  platform::WritePipe stdin_pipe;
  platform::JobHandle job;
  std::uint64_t run_id = 0;
};

// A fresh id for a prefetch run, unique for the lifetime of the program (never 0).
inline std::uint64_t next_prefetch_run_id() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

using CancelFlag = std::shared_ptr<std::atomic<bool>>;  // set from any thread, never cleared

struct PrefetchState {
  std::shared_ptr<Guarded<std::map<std::string, RunningPrefetch>>> running =
      std::make_shared<Guarded<std::map<std::string, RunningPrefetch>>>();
  std::shared_ptr<Guarded<std::map<std::string, CancelFlag>>> cancel_flags =
      std::make_shared<Guarded<std::map<std::string, CancelFlag>>>();
};

}  // namespace tarvoni::processing
