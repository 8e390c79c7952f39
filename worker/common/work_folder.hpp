#pragma once
// A run's own work folder, removed with everything in it when the run's scope ends, whatever the
// outcome; a folder that cannot be removed is not the run's failure.
#include <filesystem>
#include <system_error>
#include <utility>

namespace tarvoni::worker {

class RemovedWorkFolder {
 public:
  explicit RemovedWorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  ~RemovedWorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RemovedWorkFolder(const RemovedWorkFolder&) = delete;
  RemovedWorkFolder& operator=(const RemovedWorkFolder&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace tarvoni::worker
