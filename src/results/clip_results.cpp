#include "results/clip_results.hpp"

#include <map>
#include <unordered_map>

#include "app/approved_folders.hpp"
#include "core/path_containment.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folder_handle.hpp"
#include "results/canonical_path.hpp"
#include "results/clip_results_answer.hpp"
#include "results/clip_metadata_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

// A metadata file found inside the render root, read, with its folder.
struct FoundResult {
  fs::path file;                                 // the metadata file, canonical
  fs::path dir;                                  // its folder, canonical
  std::string text;                              // the file's bytes
  fs::path given_dir;                            // the folder as the caller named it (only with `folder`)
  std::optional<platform::FolderHandle> folder;  // the folder, when it was opened for the load
};

// The places of the files of one result. A file named in the result folder (as the caller named
// it, or by a path that leads to the same folder) is looked at through the open folder: no walk
// of its path, and a link there is resolved in full. Any other file is made canonical and
// compared with the folder, component by component.
class ResultFiles {
 public:
  explicit ResultFiles(FoundResult& found) : found_(found) {}

  Place place_of(const std::string& named) {
    if (found_.folder) {
      // The usual name, the folder as named followed by the file's, is told without taking the
      // path apart.
      const auto slash = named.rfind('/');
      const std::string_view parent = std::string_view(named).substr(0, slash);
      if (slash != std::string::npos && (parent == found_.given_dir.native() || parent == found_.dir.native())) {
        if (auto place = place_in_folder(std::string_view(named).substr(slash + 1))) return *place;
      }
    }
    const fs::path file(named);
    if (found_.folder && file.is_absolute()) {
      const std::string name = file.filename().native();
      if (platform::is_single_component(name) && in_result_folder(file.parent_path())) {
        if (auto place = place_in_folder(name)) return *place;
      }
    }
    const auto canonical = canonical_.of(file);
    if (!canonical) return Place::missing;  // deleted since, or not reachable
    return path_is_within(*canonical, found_.dir) ? Place::inside : Place::outside;
  }

 private:
  // A name in the open result folder, looked at through it; nothing for a link there (resolved in
  // full by the caller) or a name that is no single component.
  std::optional<Place> place_in_folder(std::string_view name) {
    if (!platform::is_single_component(name)) return std::nullopt;
    const auto kind = found_.folder->entry_kind(name);
    if (kind && *kind == platform::FolderHandle::EntryKind::missing) return Place::missing;
    if (kind && *kind == platform::FolderHandle::EntryKind::other) return Place::inside;
    return std::nullopt;
  }

  bool in_result_folder(const fs::path& parent) {
    if (parent.native() == found_.given_dir.native() || parent.native() == found_.dir.native()) return true;
    auto known = same_folder_.find(parent.native());
    if (known == same_folder_.end())
      known = same_folder_.emplace(parent.native(), found_.folder->is_same_folder(parent)).first;
    return known->second;
  }

  FoundResult& found_;
  CanonicalPaths canonical_;
  std::unordered_map<std::string, bool> same_folder_;  // by the folder as named
};

// Checks and keeps the clip records in order; fails the whole load for a file out of the folder.
Result<Json> kept_clips(Json clips, FoundResult& found) {
  ResultFiles files(found);
  Json kept = Json::array();
  for (auto& record : clips) {
    const auto path = record.find("path");
    if (!record.is_object() || path == record.end() || !path->is_string()) continue;
    const Place clip = files.place_of(path->get_ref<const std::string&>());
    if (clip == Place::missing) continue;  // deleted since
    if (clip == Place::outside) return fail(std::string(kClipOutsideResults));

    const auto thumbnail = record.find("thumbnail_path");
    if (thumbnail != record.end() && thumbnail->is_string()) {
      const Place image = files.place_of(thumbnail->get_ref<const std::string&>());
      if (image == Place::missing) {
        record.erase("thumbnail_path");
      } else if (image == Place::outside) {
        return fail(std::string(kThumbnailOutsideResults));
      }
    }
    kept.push_back(std::move(record));
  }
  return kept;
}

// The metadata file through its folder, opened once: the folder's canonical form from the open
// handle, the file looked at and read relative to it. Absent where this does not apply (a
// relative path, a link as the file itself, no name for the folder from the kernel): the
// caller then resolves the path in full.
std::optional<Result<FoundResult>> found_through_folder(std::string_view metadata_path, const fs::path& root) {
  const fs::path given{std::string(metadata_path)};
  const std::string name = given.filename().native();
  if (!given.is_absolute() || !platform::is_single_component(name)) return std::nullopt;
  auto folder = platform::FolderHandle::open(given.parent_path());
  if (!folder) return std::nullopt;
  auto dir = folder->resolved_path();
  if (!dir) return std::nullopt;
  const auto kind = folder->entry_kind(name);
  if (!kind || *kind == platform::FolderHandle::EntryKind::link) return std::nullopt;
  if (*kind == platform::FolderHandle::EntryKind::missing) return fail(std::string(kMetadataUnavailable));
  fs::path file = *dir / name;
  // Exact name as stored on disk: "Metadata.json" is someone else's file.
  if (!path_is_within(file, root) || name != kMetadataFileName) return fail(std::string(kMetadataOutsideResults));

  auto text = folder->read_regular_file(name, kMaxMetadataBytes);
  if (!text) {
    if (text.error() == platform::kLinkRefused) return std::nullopt;  // replaced by a link meanwhile
    return fail(text.error().context("Metadata clip tidak dapat dibaca: "));
  }
  return FoundResult{std::move(file), std::move(*dir), std::move(*text), given.parent_path(), std::move(*folder)};
}

// The metadata file by its canonical path, resolved in full.
Result<FoundResult> found_by_canonical_path(std::string_view metadata_path, const fs::path& root) {
  fs::path file = TRY(resolve_metadata_in_root(metadata_path, root));
  // The file may have gone since it was resolved (the path is canonical already).
  std::error_code gone;
  if (!fs::exists(file, gone)) return fail(std::string(kMetadataUnavailable));
  auto text = platform::read_regular_file(file, kMaxMetadataBytes);
  if (!text) return fail(text.error().context("Metadata clip tidak dapat dibaca: "));
  fs::path dir = file.parent_path();
  return FoundResult{std::move(file), std::move(dir), std::move(*text), {}, std::nullopt};
}

bool is_result_folder(const FoundResult& found) { return !found.dir.empty() && found.dir != found.file; }

// The answer through the metadata's value: for metadata the answer's writer leaves to it.
Result<Json> load_found_value(FoundResult& found) {
  auto parsed = parse_json_reporting(found.text);
  if (!parsed) {
    // The parser takes only valid UTF-8, so the encoding is looked at only for a refused file.
    if (!is_valid_utf8(found.text)) return fail("Metadata clip tidak dapat dibaca: stream did not contain valid UTF-8");
    return fail(parsed.error().context("Metadata clip tidak valid: "));
  }
  Json metadata = std::move(*parsed);
  if (!metadata.is_object() || !metadata.contains("clips") || !metadata["clips"].is_array())
    return fail("Metadata clip tidak memiliki daftar hasil.");

  if (!is_result_folder(found)) return fail("Folder hasil clip tidak valid.");

  Json clips = TRY(kept_clips(std::move(metadata["clips"]), found));
  if (clips.empty()) return fail(std::string(kNoClipLeft));

  metadata["clips"] = std::move(clips);
  metadata["metadata_path"] = utf8_lossy(found.file.native());
  metadata["output_dir"] = utf8_lossy(found.dir.native());
  return metadata;
}

// The answer written while the metadata is read, or, for metadata the writer leaves (a member
// given twice, a text that is not valid), through its value: the same text either way.
Result<CompactJsonText> load_found(FoundResult found) {
  if (is_result_folder(found)) {
    ResultFiles files(found);
    const ResultPaths paths{utf8_lossy(found.file.native()), utf8_lossy(found.dir.native())};
    auto written = write_clip_results_answer(found.text, paths,
                                             [&files](const std::string& named) { return files.place_of(named); });
    if (written) {
      if (!*written) return fail(written->error());
      return CompactJsonText{std::move(**written)};
    }
  }
  const Json metadata = TRY(load_found_value(found));
  return CompactJsonText{TRY(to_compact_json_strict(metadata))};
}

Result<CompactJsonText> load_in_root(std::string_view metadata_path, const fs::path& root) {
  if (auto found = found_through_folder(metadata_path, root)) {
    if (!*found) return fail(found->error());
    return load_found(std::move(**found));
  }
  return load_found(TRY(found_by_canonical_path(metadata_path, root)));
}

Result<CompactJsonText> load_in_resolved_root(std::string_view metadata_path, const Result<fs::path>& root) {
  if (!root) return fail(root.error());
  return load_in_root(metadata_path, *root);
}

}  // namespace

Result<CompactJsonText> load_clip_results(app::AppHandle& app, std::string_view metadata_path,
                                          const std::optional<std::string>& render_output_dir) {
  return load_in_root(metadata_path, TRY(resolve_render_root(app, render_output_dir)));
}

Result<CompactJsonText> load_clip_results_batch(app::AppHandle& app, const std::vector<ClipResultsRequest>& requests) {
  std::map<std::string, Result<fs::path>> roots;  // by the folder as given ("" for the default root)
  std::string answers = "[";
  for (const auto& request : requests) {
    const std::string key(request.render_output_dir ? trim_unicode(*request.render_output_dir) : std::string_view());
    auto root = roots.find(key);
    if (root == roots.end()) root = roots.emplace(key, resolve_render_root(app, request.render_output_dir)).first;
    Result<CompactJsonText> loaded = load_in_resolved_root(request.metadata_path, root->second);
    if (answers.size() > 1) answers += ',';
    // Members in order, as a sorted object writes them.
    if (loaded) {
      answers += R"({"ok":true,"value":)";
      answers += loaded->text;
    } else {
      answers += R"({"error":)";
      answers += TRY(to_compact_json_strict(Json(static_cast<const std::string&>(loaded.error()))));
      answers += R"(,"ok":false)";
    }
    answers += '}';
  }
  answers += ']';
  return CompactJsonText{std::move(answers)};
}

}  // namespace tarvoni::results
