#pragma once
// The editor's one-shot modes: re-render a clip ("--adjust-timing"), the clip and source edit
// contexts with their timeline assets, review status, version restore, intro preview, subtitle
// translation and the effective framing. Each prints exactly one JSON value on standard output
// (nothing else), or a message on standard error with a non-zero exit code.
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

// Flags with a value and switches, as given.
struct EditArguments {
  std::string mode;  // the mode flag
  std::map<std::string, std::string> values;
  std::set<std::string> switches;

  std::optional<std::string> value(const std::string& flag) const;
  bool has(const std::string& flag) const { return switches.contains(flag); }
  Result<std::string> required(const std::string& flag) const;
  Result<double> number(const std::string& flag) const;
};

// Nothing when argv names none of the editor's modes; else the exit code.
std::optional<int> run_edit_mode(const std::vector<std::string>& argv, std::FILE* out, std::FILE* err);

Result<EditArguments> parse_edit_arguments(const std::vector<std::string>& argv);

// A result's metadata.json and one clip record in it (by its "clip" number, else by position).
struct ClipMetadata {
  std::string path;
  Json document;
  std::size_t index = 0;  // into document["clips"]
  Json& clip() { return document["clips"][index]; }
  const Json& clip() const { return document["clips"][index]; }
  std::string folder() const;
  // True when `file` is an absolute path of an entry directly inside folder() (links in the
  // folders resolved; "..", another folder or a relative name is not); what the modes may write
  // over or delete.
  bool names_file_in_folder(const std::string& file) const;
};
Result<ClipMetadata> load_clip_metadata(const std::string& metadata_path, const std::string& clip_index);
// Rewrites the file whole (through a temporary file).
Status save_clip_metadata(const ClipMetadata& metadata);

// The source video of a result: "source_cache", else a local "source_original", when it exists.
std::optional<std::string> result_source(const Json& document);

// The modes (in their own files).
Result<Json> run_adjust_timing(const EditArguments& args);
Result<Json> run_clip_edit_context(const EditArguments& args);
Result<Json> run_source_edit_context(const EditArguments& args);
Result<Json> run_intro_preview(const EditArguments& args);
Result<Json> run_review_metadata(const EditArguments& args);
Result<Json> run_restore_version(const EditArguments& args);
Result<Json> run_translate_edit_subtitles(const EditArguments& args);
Result<Json> run_clip_effective_framing(const EditArguments& args);

inline constexpr const char* kNoTranslationService =
    "Layanan terjemahan belum dikonfigurasi: subtitle dikembalikan tanpa terjemahan.";

}  // namespace tarvoni::worker
