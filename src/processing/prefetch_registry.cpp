/*
 * Hands out cancel flags for prefetches and carries out a cancel in two steps, first a request and
 * then the removal of the worker's handles. The flag map and the running map are locked one after
 * the other, never together.
 */
#include "processing/prefetch_registry.hpp"

#include <string>
#include <thread>

namespace tarvoni::processing {

Result<CancelFlag> find_prefetch(PrefetchState& state, std::string_view resume_key) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto flags = state.cancel_flags->lock();
  // A holder of the earlier flag keeps it through its shared pointer, but a cancel by key now
  // reaches only the new one.
  if (!flags) return fail(std::string(kPrefetchStateUnavailable));
  (**flags)[std::string(resume_key)] = flag;
  return flag;
}

Result<bool> prefetch_running(PrefetchState& state, std::string_view resume_key) {
  auto running = state.running->lock();
  if (!running) return fail(std::string(kPrefetchStateUnavailable));
  return (*running)->contains(std::string(resume_key));
}

Status cancel_prefetch(PrefetchState& state, std::string_view resume_key, std::chrono::milliseconds grace) {
  const std::string key(resume_key);
  {
    auto flags = state.cancel_flags->lock();
    if (!flags) return fail(std::string(kPrefetchStateUnavailable));
    // Raised before the running map is searched, so a run that has not yet registered its worker
    // sees the flag when it tests it under that map's lock.
    if (auto found = (*flags)->find(key); found != (*flags)->end()) found->second->store(true);
  }
  {
    auto running = state.running->lock();
    if (!running) return fail(std::string(kPrefetchStateUnavailable));
    auto found = (*running)->find(key);
    if (found == (*running)->end()) return {};
    // Under the lock, so that the run cannot close the pipe halfway through the line.
    (void)found->second.stdin_pipe.write_all("cancel\n");
  }
  // No lock is held while sleeping, so prefetches of other keys can register and finish meanwhile.
  std::this_thread::sleep_for(grace);
  RunningPrefetch removed;
  {
    auto running = state.running->lock();
    if (!running) return fail(std::string(kPrefetchStateUnavailable));
    // Searched afresh, because the entry may have gone while the lock was free.
    auto found = (*running)->find(key);
    if (found == (*running)->end()) return {};
    removed = std::move(found->second);
    (*running)->erase(found);
  }
  // Closing the handles (outside the lock) ends the worker and everything it started.
  return {};
}

}  // namespace tarvoni::processing
