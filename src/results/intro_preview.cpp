#include "results/intro_preview.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/approved_folders.hpp"
#include "app/folders.hpp"
#include "app/result_record_names.hpp"
#include "contract/worker_request.hpp"
#include "core/hashing.hpp"
#include "platform/atomic_file.hpp"
#include "processing/source_quality_probe.hpp"
#include "processing/worker_run.hpp"
#include "results/canonical_path.hpp"
#include "results/clip_metadata_path.hpp"
#include "results/clip_record_source.hpp"
#include "results/edit_context.hpp"
#include "results/worker_image_roots.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

void put_u64(std::string& key, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) key.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_u32(std::string& key, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) key.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
// A path as its bytes and one 0xFF, so that no path is a prefix of another's encoding.
void put_path(std::string& key, const std::optional<fs::path>& path) {
  put_u64(key, path ? 1 : 0);
  if (!path) return;
  key += path->string();
  key.push_back(static_cast<char>(0xFF));
}

// The canonical sources a result's metadata names for its clips; none when it cannot be read.
std::vector<fs::path> result_sources(const fs::path& metadata) {
  std::vector<fs::path> sources;
  auto text = platform::read_regular_file(metadata, kMaxMetadataBytes);
  auto document = text ? parse_json(*text) : std::nullopt;
  if (!document || !document->is_object()) return sources;
  for (const std::string_view field : app::kResultSourceFields) {
    const std::string key(field);
    if (!document->contains(key) || !(*document)[key].is_string()) continue;
    if (auto source = canonical_path(fs::path((*document)[key].get<std::string>()))) sources.push_back(*source);
  }
  return sources;
}

// The still frame an intro names ("frame_source") may come only from the clip's own source or
// from inside an approved output folder: the preview is a picture the page reads. A frame that
// does not exist is left to the worker, which renders from the clip's source then.
Status check_intro_frame(const app::ApprovedFolders& approved, std::string_view intro,
                         const std::vector<fs::path>& own_sources) {
  const auto parsed = parse_json(intro);
  if (!parsed || !parsed->is_object() || !parsed->contains("frame_source") || !(*parsed)["frame_source"].is_string())
    return {};
  const auto frame = canonical_path(fs::path((*parsed)["frame_source"].get<std::string>()));
  if (!frame || approved.covers(*frame) || std::ranges::find(own_sources, *frame) != own_sources.end()) return {};
  return fail(std::string(kIntroFrameOutside));
}

}  // namespace

std::string intro_preview_file_name(const std::optional<fs::path>& metadata, const std::optional<fs::path>& source,
                                    std::uint32_t width, std::uint32_t height, std::uint64_t clip_index,
                                    std::string_view intro) {
  std::string key;
  put_path(key, metadata);
  put_path(key, source);
  put_u64(key, 2);
  put_u32(key, width);
  put_u32(key, height);
  put_u64(key, clip_index);
  key += intro;
  key.push_back(static_cast<char>(0xFF));
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(siphash13(0, 0, key)));
  return name;
}

void remove_old_intro_previews(const fs::path& folder, double max_age_seconds) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : entries) {
    std::error_code entry_error;
    const auto modified = entry.last_write_time(entry_error);
    if (entry_error) continue;
    const std::chrono::duration<double> age = now - modified;
    if (age.count() > max_age_seconds) fs::remove(entry.path(), entry_error);
  }
}

Result<Json> render_intro_preview(app::AppHandle& app, const IntroPreviewRequest& request,
                                  const processing::WorkerSearch& search) {
  const app::ApprovedFolders& approved = app::approved_folders();
  std::optional<fs::path> metadata;
  std::optional<fs::path> source;
  if (request.metadata_path) {
    if (!request.clip_index || *request.clip_index == 0) return fail("Klip untuk preview intro tidak valid.");
    metadata = TRY(resolve_clip_record_for_source(app, *request.metadata_path, request.render_output_dir));
    TRY_STATUS(check_intro_frame(approved, request.intro, result_sources(*metadata)));
  } else {
    if (!request.source_path) return fail("Preview intro butuh klip atau video sumber.");
    source = processing::canonical_existing_path(fs::path(*request.source_path));
    if (!source) return fail("Video sumber untuk preview intro tidak ditemukan.");
    if (!processing::is_supported_video(*source)) return fail("Video sumber untuk preview intro tidak didukung.");
    // A bare source is the page's word alone: only a video inside an approved folder.
    if (!approved.covers(*source)) return fail(std::string(kIntroSourceOutside));
    TRY_STATUS(check_intro_frame(approved, request.intro, {*source}));
  }
  const std::string size = edit_output_size_text(request.output_size);
  const auto x = size.find('x');
  const auto width = static_cast<std::uint32_t>(std::stoul(size.substr(0, x)));
  const auto height = static_cast<std::uint32_t>(std::stoul(size.substr(x + 1)));

  const fs::path folder = TRY(app::cache_dir()) / "edit-intro";
  TRY_STATUS(app::create_dir_all(folder));
  remove_old_intro_previews(folder);
  const fs::path preview =
      folder / intro_preview_file_name(metadata, source, width, height, request.clip_index.value_or(0), request.intro);
  std::error_code error;
  // The page shows the picture through the local-file origin, so it is opened to the page.
  auto shown = [&]() -> Result<Json> {
    if (auto allowed = app.allow_local_file(preview); !allowed)
      return fail(allowed.error().context("Preview intro tidak bisa ditampilkan: "));
    return Json{{"path", preview.string()}};
  };
  if (fs::is_regular_file(preview, error)) return shown();

  const std::string ffmpeg = processing::resource_tool_or_name(app, processing::kFfmpegToolName, search);
  auto worker = TRY(processing::worker_command(app, search));
  // The worker takes a frame from nowhere else either (its own check of the same rule).
  set_worker_image_roots(worker.command, false);
  contract::WorkerRequest args = metadata ? contract::WorkerRequest("--intro-preview", metadata->string())
                                          : contract::WorkerRequest("--intro-preview-source", source->string());
  if (metadata)
    args.set("--clip-index", std::to_string(*request.clip_index));
  else
    args.set("--intro-output-size", size);
  args.set("--intro", request.intro).set("--intro-output", preview.string()).set("--ffmpeg", ffmpeg);
  const processing::OnceRun run =
      processing::run_worker_once(processing::worker_process(std::move(worker), args.to_argv()));
  if (run.fault) return fail(run.failure_text("Preview intro gagal dimulai: "));
  const platform::ProcessOutput& output = run.output;
  if (!output.status.success()) {
    // A half-written picture under the cache name would be served to the next identical request.
    fs::remove(preview, error);
    return fail(processing::failed_run_message(output.stderr_bytes, "Preview intro gagal dibuat."));
  }
  if (!fs::is_regular_file(preview, error)) return fail("Preview intro gagal dibuat.");
  return shown();
}

}  // namespace tarvoni::results
