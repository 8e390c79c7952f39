#pragma once
// The registry of running worker processes by label (a set: tells whether any worker work runs,
// not used to cancel it), and a second lock, guarding no data, that lets one Quality Gate
// assessment run at a time. Each member is shared and behind its own lock.
#include <memory>
#include <set>
#include <string>

#include "core/guarded.hpp"

namespace tarvoni::processing {

struct QualityGateTurn {};

struct ProcessingState {
  std::shared_ptr<Guarded<std::set<std::string>>> registry =
      std::make_shared<Guarded<std::set<std::string>>>();
  std::shared_ptr<Guarded<QualityGateTurn>> quality_gate_lock = std::make_shared<Guarded<QualityGateTurn>>();
};

}  // namespace tarvoni::processing
