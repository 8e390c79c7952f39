#pragma once
// The updater: the verified release, if any, and whether a download runs; neither at start-up.
#include <optional>

#include "core/guarded.hpp"
#include "core/json.hpp"

namespace tarvoni::updates {

struct UpdateProgress {
  std::optional<Json> verified_release;
  bool download_running = false;
};

struct UpdateState {
  Guarded<UpdateProgress> progress;
};

}  // namespace tarvoni::updates
