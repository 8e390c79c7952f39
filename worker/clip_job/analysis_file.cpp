/*
 * Picks the path of the analysis JSON and merges new samples into what that file already holds.
 * The old text is read before the atomic write replaces it, so a run that brings some kinds of
 * sample leaves the others in place.
 */
#include "worker/clip_job/analysis_file.hpp"

#include <algorithm>
#include <set>

#include "core/path_containment.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

fs::path analysis_file_for(const fs::path& source, const fs::path& temp_dir) {
  if (temp_dir.empty()) return {};
  std::error_code error;
  const fs::path base = fs::weakly_canonical(temp_dir, error);
  // Both paths are resolved first, so links and ".." can't skew the containment test; a failed
  // resolution of the base falls through to the temporary folder.
  const fs::path folder = fs::weakly_canonical(source, error).parent_path();
  if (!base.empty() && path_is_within(folder, base)) return folder / "analysis.json";
  return temp_dir / "analysis.json";
}

Status write_analysis_file(const fs::path& file, std::vector<Json> samples) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  std::set<std::string> kinds;
  // Gathered before old samples join the list; a sample without a kind counts as kind "", so new
  // ones replace old ones.
  for (const auto& sample : samples) kinds.insert(sample.value("kind", ""));
  if (auto old_text = platform::read_file(file)) {
    if (auto old = parse_json(*old_text); old && old->is_object() && (*old)["samples"].is_array())
      for (const auto& sample : (*old)["samples"])
        if (sample.is_object() && !kinds.contains(sample.value("kind", ""))) samples.push_back(sample);
  }
  // Samples without a numeric time get -1 and so sort ahead of those at zero or later.
  auto time_of = [](const Json& sample) {
    auto t = sample.find("time");
    return t != sample.end() && t->is_number() ? t->get<double>() : -1.0;
  };
  std::stable_sort(samples.begin(), samples.end(),
                   [&](const Json& a, const Json& b) { return time_of(a) < time_of(b); });
  Json document = Json::object();
  document["version"] = 1;
  document["samples"] = std::move(samples);
  return platform::write_file_atomic(file, to_compact_json(document));
}

}  // namespace tarvoni::worker
