/*
 * Finds and deletes leftover partial folders. folders_below walks a tree and returns the matches,
 * and both removers delete from that finished list, so deleting does not disturb the walk. One
 * matches a single job's exact name, the other any longer name with the prefix that is old enough;
 * the sweep runs the second with the program's start as the age limit.
 */
#include "processing/partial_results.hpp"

#include <functional>
#include <mutex>
#include <vector>

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

constexpr int kDepth = 3;

// Taken when the program loads, before any job can start.
const fs::file_time_type kProgramStart = fs::file_time_type::clock::now();

// Folders (not links) at most kDepth levels below `root` whose name passes `wanted`.
std::vector<fs::path> folders_below(const fs::path& root, const std::function<bool(const std::string&)>& wanted) {
  std::vector<fs::path> found;
  std::error_code error;
  // A root that is missing or is itself a link gives an empty list.
  if (!fs::is_directory(fs::symlink_status(root, error))) return found;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status_error;
    const auto status = it->symlink_status(status_error);
    if (status_error || !fs::is_directory(status)) continue;
    const std::string name = it->path().filename().string();
    if (wanted(name)) {
      found.push_back(it->path());
      it.disable_recursion_pending();
    } else if (it.depth() + 1 >= kDepth) {
      // depth() is 0 for direct children, so at depth 2, the third level, 2 + 1 reaches kDepth and
      // the walk goes no deeper.
      it.disable_recursion_pending();
    }
  }
  return found;
}

}  // namespace

void remove_partial_results(const fs::path& render_dir, const std::string& job_id) {
  // An empty id would match the bare prefix, and a folder name cannot contain a slash.
  if (job_id.empty() || job_id.find('/') != std::string::npos) return;
  const std::string name = std::string(kPartialPrefix) + job_id;
  for (const auto& folder : folders_below(render_dir, [&](const std::string& n) { return n == name; })) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

int remove_stale_partial_results(const fs::path& output_root, fs::file_time_type older_than) {
  int removed = 0;
  auto is_partial = [](const std::string& n) {
    return n.size() > kPartialPrefix.size() && n.starts_with(kPartialPrefix);
  };
  for (const auto& folder : folders_below(output_root, is_partial)) {
    std::error_code error;
    const auto changed = fs::last_write_time(folder, error);
    if (error || changed >= older_than) continue;
    // On failure remove_all returns the largest count, so the error must be tested as well.
    if (fs::remove_all(folder, error) > 0 && !error) ++removed;
  }
  return removed;
}

}  // namespace tarvoni::processing

namespace tarvoni::processing {

void sweep_stale_partial_results_once(const fs::path& output_root) {
  static std::once_flag once;
  // Only the first call's root is swept; callers arriving meanwhile wait until it is done.
  std::call_once(once, [&] { (void)remove_stale_partial_results(output_root, kProgramStart); });
}

}  // namespace tarvoni::processing
