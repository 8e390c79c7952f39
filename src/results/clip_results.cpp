#include "results/clip_results.hpp"

#include <map>

#include "app/approved_folders.hpp"
#include "core/path_containment.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "results/canonical_path.hpp"
#include "results/clip_metadata_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

// Checks and keeps the clip records in order; fails the whole load for a file out of the folder.
Result<Json> kept_clips(Json clips, const fs::path& result_dir) {
  CanonicalPaths canonical;
  Json kept = Json::array();
  for (auto& record : clips) {
    const auto path = record.find("path");
    if (!record.is_object() || path == record.end() || !path->is_string()) continue;
    auto clip = canonical.of(fs::path(path->get<std::string>()));
    if (!clip) continue;  // deleted since
    if (!path_is_within(*clip, result_dir)) return fail("File clip berada di luar folder hasil Tarvoni.");

    const auto thumbnail = record.find("thumbnail_path");
    if (thumbnail != record.end() && thumbnail->is_string()) {
      auto image = canonical.of(fs::path(thumbnail->get<std::string>()));
      if (!image) {
        record.erase("thumbnail_path");
      } else if (!path_is_within(*image, result_dir)) {
        return fail("Thumbnail clip berada di luar folder hasil Tarvoni.");
      }
    }
    kept.push_back(std::move(record));
  }
  return kept;
}

Result<Json> load_resolved(const fs::path& file);

Result<Json> load_in_root(std::string_view metadata_path, const Result<fs::path>& root) {
  if (!root) return fail(root.error());
  return load_resolved(TRY(resolve_metadata_in_root(metadata_path, *root)));
}

}  // namespace

Result<Json> load_clip_results(app::AppHandle& app, std::string_view metadata_path,
                               const std::optional<std::string>& render_output_dir) {
  return load_resolved(TRY(resolve_clip_metadata_path(app, metadata_path, render_output_dir)));
}

Json load_clip_results_batch(app::AppHandle& app, const std::vector<ClipResultsRequest>& requests) {
  std::map<std::string, Result<fs::path>> roots;  // by the folder as given ("" for the default root)
  Json answers = Json::array();
  for (const auto& request : requests) {
    const std::string key(request.render_output_dir ? trim_unicode(*request.render_output_dir) : std::string_view());
    auto root = roots.find(key);
    if (root == roots.end()) root = roots.emplace(key, resolve_render_root(app, request.render_output_dir)).first;
    Result<Json> loaded = load_in_root(request.metadata_path, root->second);
    // Built member by member: a braced list would copy the whole answer.
    Json entry = Json::object();
    entry["ok"] = static_cast<bool>(loaded);
    if (loaded)
      entry["value"] = std::move(*loaded);
    else
      entry["error"] = loaded.error();
    answers.push_back(std::move(entry));
  }
  return answers;
}

namespace {

Result<Json> load_resolved(const fs::path& file) {
  // The file may have gone since it was resolved (the path is canonical already).
  std::error_code gone;
  if (!fs::exists(file, gone)) return fail(std::string(kMetadataUnavailable));

  auto text = platform::read_regular_file(file, kMaxMetadataBytes);
  if (!text) return fail(text.error().context("Metadata clip tidak dapat dibaca: "));
  if (!is_valid_utf8(*text)) return fail("Metadata clip tidak dapat dibaca: stream did not contain valid UTF-8");

  auto parsed = parse_json_reporting(*text);
  if (!parsed) return fail(parsed.error().context("Metadata clip tidak valid: "));
  Json metadata = std::move(*parsed);
  if (!metadata.is_object() || !metadata.contains("clips") || !metadata["clips"].is_array())
    return fail("Metadata clip tidak memiliki daftar hasil.");

  const fs::path result_dir = file.parent_path();
  if (result_dir.empty() || result_dir == file) return fail("Folder hasil clip tidak valid.");

  Json clips = TRY(kept_clips(std::move(metadata["clips"]), result_dir));
  if (clips.empty()) return fail("File clip dari hasil ini sudah tidak tersedia.");

  metadata["clips"] = std::move(clips);
  metadata["metadata_path"] = utf8_lossy(file.native());
  metadata["output_dir"] = utf8_lossy(result_dir.native());
  return metadata;
}

}  // namespace

}  // namespace tarvoni::results
