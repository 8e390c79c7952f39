#pragma once
// The worker writes a job's clips into a hidden ".partial-<job id>" folder below the render
// folder and renames it into place when the job completes. A worker that is killed or crashes
// cannot remove it, so the host does: when the job ends without completing, and at start-up for
// leftovers of earlier runs (only inside the output root, only folders with that prefix).
#include <filesystem>
#include <string>

namespace tarvoni::processing {

inline constexpr std::string_view kPartialPrefix = ".partial-";

// Removes every ".partial-<job id>" folder at most three levels below `render_dir` (the worker
// puts it at <render folder>/<render class>/<category>/). Never follows links; never fails.
void remove_partial_results(const std::filesystem::path& render_dir, const std::string& job_id);

// Removes the ".partial-*" folders at most three levels below `output_root` that were last
// changed before `older_than`. Answers how many were removed.
int remove_stale_partial_results(const std::filesystem::path& output_root, std::filesystem::file_time_type older_than);

// Once per run of the program, before its first clip job: removes the leftovers older than the
// program's start from the output root (no job of this run can own them).
void sweep_stale_partial_results_once(const std::filesystem::path& output_root);

// Held by a running job: removes the job's partial folder when dropped, after the worker has
// been ended (declare it before the process members, so it is destroyed after them). A completed
// job's folder was renamed into place, so nothing is left to remove then.
class PartialResultGuard {
 public:
  PartialResultGuard() = default;
  PartialResultGuard(std::filesystem::path render_dir, std::string job_id)
      : render_dir_(std::move(render_dir)), job_id_(std::move(job_id)) {}
  PartialResultGuard(PartialResultGuard&& other) noexcept { *this = std::move(other); }
  PartialResultGuard& operator=(PartialResultGuard&& other) noexcept {
    if (this != &other) {
      release();
      render_dir_ = std::move(other.render_dir_);
      job_id_ = std::move(other.job_id_);
      other.render_dir_.clear();
      other.job_id_.clear();
    }
    return *this;
  }
  ~PartialResultGuard() { release(); }

 private:
  void release() {
    if (!render_dir_.empty() && !job_id_.empty()) remove_partial_results(render_dir_, job_id_);
    render_dir_.clear();
    job_id_.clear();
  }
  std::filesystem::path render_dir_;
  std::string job_id_;
};

}  // namespace tarvoni::processing
