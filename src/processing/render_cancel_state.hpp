#pragma once
// The renders the user can cancel while they run ("clip_timing", "merge"), by job id, behind one
// lock; empty at start-up.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.hpp"
#include "platform/process.hpp"

namespace tarvoni::processing {

struct RenderJob {
  std::string job_id;
  std::string kind;  // "clip_timing" or "merge"
  // Shared between the registry's entry and the registering render.
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Guarded<std::optional<platform::Process>>> process =
      std::make_shared<Guarded<std::optional<platform::Process>>>();
};

struct RenderRegistry {
  std::vector<std::string> order;  // job ids in the order of registration
  std::map<std::string, RenderJob> jobs;
};

struct RenderCancelState {
  Guarded<RenderRegistry> renders;
};

}  // namespace tarvoni::processing
