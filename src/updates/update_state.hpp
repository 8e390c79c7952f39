#pragma once
// The updater's managed state: the release the last successful check accepted, if any, and
// whether a download runs; neither at start-up.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.hpp"
#include "updates/release_manifest.hpp"

namespace tarvoni::updates {

struct VerifiedRelease {
  std::string version;            // the manifest's version exactly as written
  std::vector<UpdateFile> files;  // the manifest's files exactly as written
};

struct UpdateProgress {
  std::optional<VerifiedRelease> verified_release;
};

struct UpdateState {
  Guarded<UpdateProgress> progress;
  std::atomic<bool> download_running{false};
};

}  // namespace tarvoni::updates
