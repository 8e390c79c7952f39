#pragma once
// The editor's one-shot modes: re-render a clip ("--adjust-timing"), the clip and source edit
// contexts with their timeline assets, review status, version restore, intro preview, subtitle
// translation and the effective framing. Each prints exactly one JSON value on standard output
// (nothing else), or a message on standard error with a non-zero exit code.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "contract/worker_request.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

// The editor's modes read their flags from the request as given (value, has, required, number).
using EditArguments = contract::WorkerRequest;
using EditMode = Result<Json> (*)(const EditArguments&);

// Runs `mode` and prints its one JSON answer on `out` (exit code 0), or its message on `err`
// (exit code 1); an exception of the mode is an internal error.
int answer_edit_mode(EditMode mode, const EditArguments& args, std::FILE* out, std::FILE* err);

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
