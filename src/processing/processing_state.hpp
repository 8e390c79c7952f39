#pragma once
// The registry of running worker processes by label (tells whether any worker work runs, not
// used to cancel it), and a second lock, guarding no data, that lets one Quality Gate assessment
// run at a time, and the render lock. Each member is shared and behind its own lock.
//
// The registry counts how many runs hold each label, so two runs under one fixed label keep it
// (and "anything running?") until both have ended.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "core/guarded.hpp"

namespace tarvoni::processing {

struct QualityGateTurn {};
struct RenderTurn {};

using ProcessingRegistry = std::map<std::string, std::size_t>;  // label -> runs holding it (>= 1)

struct ProcessingState {
  std::shared_ptr<Guarded<ProcessingRegistry>> registry = std::make_shared<Guarded<ProcessingRegistry>>();
  std::shared_ptr<Guarded<QualityGateTurn>> quality_gate_lock = std::make_shared<Guarded<QualityGateTurn>>();
  // Held for a whole render that writes clip files, so such renders run one at a time.
  std::shared_ptr<Guarded<RenderTurn>> render_lock = std::make_shared<Guarded<RenderTurn>>();
};

}  // namespace tarvoni::processing
