/*
 * Validates and launches the editor's subtitle translation and framing runs, and returns the JSON
 * the worker answers with. Both entry points follow one path: argument checks, metadata path,
 * cache folder, request file, worker command, run. A step that fails ends the call with its own
 * error, so the steps after it never happen. The request file's object has to outlive the run,
 * because the worker receives only its path.
 */
#include "results/edit_requests.hpp"

#include <cmath>
#include <filesystem>

#include "app/ai_config.hpp"
#include "app/folders.hpp"
#include "contract/worker_request.hpp"
#include "processing/worker_run.hpp"
#include "results/clip_metadata_path.hpp"
#include "results/request_file.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

// Clip indexes start at 1 here, so 0 is refused. The language match is exact: "id" passes, "ID"
// does not. The cues are measured in bytes and are not parsed, so malformed JSON passes this
// check.
Status check_translation_request(std::uint64_t clip_index, std::string_view target_language, std::string_view cues) {
  if (clip_index == 0 || (target_language != "id" && target_language != "en"))
    return fail("Permintaan terjemahan subtitle tidak valid.");
  if (cues.size() > kMaxEditRequestBytes) return fail("Data subtitle terlalu besar.");
  return {};
}

// Infinity needs the explicit test, since 0 < infinity would satisfy the ordering alone. An empty
// range such as 2.0 to 2.0 is refused too.
Status check_framing_request(std::uint64_t clip_index, double start, double end, std::string_view corrections) {
  if (clip_index == 0 || !std::isfinite(start) || !std::isfinite(end) || !(start < end))
    return fail("Permintaan preview framing tidak valid.");
  if (corrections.size() > kMaxEditRequestBytes) return fail("Data koreksi framing terlalu besar.");
  return {};
}

Result<Json> translate_edit_subtitles(app::AppHandle& app, std::string_view metadata_path, std::uint64_t clip_index,
                                      std::string_view cues, std::string_view target_language,
                                      const std::optional<std::string>& render_output_dir,
                                      const processing::WorkerSearch& search) {
  // Checked first, so a refused request leaves no file behind and starts no worker.
  TRY_STATUS(check_translation_request(clip_index, target_language, cues));
  const fs::path metadata = TRY(resolve_clip_metadata_path(app, metadata_path, render_output_dir));
  const fs::path cache = TRY(app::cache_dir());
  // Kept in a named local: a temporary would be destroyed at the end of this statement, before the
  // worker could open the path passed below.
  const auto request = TRY(RequestFile::write(cache / kTranslationRequestsFolder, cues));
  auto worker = TRY(processing::worker_command(app, search));
  contract::WorkerRequest args("--translate-edit-subtitles", metadata.string());
  args.set("--clip-index", std::to_string(clip_index))
      .set("--subtitle-cues-file", request.path().string())
      .set("--subtitle-target-language", std::string(target_language))
      .set("--translation-cache-root", cache.string());
  // The configured AI service goes to the worker as the clip job's does: one line on standard
  // input, so the key never shows on a command line.
  std::string service;
  // The switch and the input line are set together. With a null configuration the worker gets
  // neither, and `service` stays empty.
  if (const Json config = app::worker_ai_config(app); !config.is_null()) {
    args.set_switch("--ai-config-stdin");
    service = to_compact_json(config) + "\n";
  }
  // The call finishes before the locals are destroyed, so `request` still exists while the worker
  // runs.
  return processing::run_worker_whole(std::move(worker), args.to_argv(),
                                      {"Terjemahan subtitle gagal dimulai: ", "Terjemahan subtitle gagal.",
                                       "Worker terjemahan mengembalikan data tidak valid."},
                                      service);
}

Result<Json> clip_effective_framing(app::AppHandle& app, std::string_view metadata_path, std::uint64_t clip_index,
                                    double start, double end, std::string_view corrections,
                                    const std::optional<std::string>& render_output_dir,
                                    const processing::WorkerSearch& search) {
  TRY_STATUS(check_framing_request(clip_index, start, end, corrections));
  const fs::path metadata = TRY(resolve_clip_metadata_path(app, metadata_path, render_output_dir));
  const fs::path cache = TRY(app::cache_dir());
  // The same lifetime rule as in the translation: this object must last until the run below
  // returns.
  const auto request = TRY(RequestFile::write(cache / kFramingRequestsFolder, corrections));
  auto worker = TRY(processing::worker_command(app, search));
  contract::WorkerRequest args("--clip-effective-framing", metadata.string());
  args.set("--clip-index", std::to_string(clip_index))
      .set("--start", display_to_string(start))
      .set("--end", display_to_string(end))
      .set("--automation-corrections-file", request.path().string());
  // No input text is passed here; only the translation hands over the AI service.
  return processing::run_worker_whole(std::move(worker), args.to_argv(),
                                      {"Preview framing gagal dimulai: ", "Preview framing gagal dibuat.",
                                       "Worker framing mengembalikan data tidak valid."});
}

}  // namespace tarvoni::results
