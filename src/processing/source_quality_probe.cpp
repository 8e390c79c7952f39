/*
 * Turns a source into worker flags and runs the worker once for each question, handing back the
 * JSON it answers. Local sources are resolved to a canonical path and tested as video files, while
 * web sources are tested as http(s) addresses. The command from worker_command and the finished
 * flags then go to run_worker_last_line with the message texts for that probe. A failed check
 * leaves early, before the worker is started, and nothing is kept between calls.
 */
#include "processing/source_quality_probe.hpp"

#include <system_error>

#include "app/folders.hpp"
#include "core/url.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

std::optional<fs::path> canonical_existing_path(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  // The error_code overload reports a missing file or a link loop through `error` instead of
  // throwing, so callers only have to test the optional.
  auto canonical = fs::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

Status set_source(contract::WorkerRequest& request, std::string_view source, std::string_view source_mode,
                  std::string_view invalid_source) {
  if (source_mode == "local") {
    // The canonical path is both tested and passed on. A relative path is thus resolved against
    // this process's folder, which matters because the development worker runs in a different
    // working directory.
    const auto canonical = canonical_existing_path(fs::path(std::string(source)));
    if (!canonical) return fail("Local video file is unavailable.");
    if (!is_supported_video(*canonical)) return fail("Unsupported local video file.");
    request.set("--input-path", canonical->string());
    return {};
  }
  // Reached for every mode but "local", so an unknown mode and a bad address share the caller's
  // message.
  if (source_mode != "url" || !is_http_url(source)) return fail(std::string(invalid_source));
  request.set("--url", std::string(source));
  return {};
}

Result<Json> probe_source_quality(app::AppHandle& app, std::string_view source, std::string_view source_mode,
                                  bool use_youtube_session, const WorkerSearch& search) {
  const std::string ffprobe = resource_tool_or_name(app, kFfprobeToolName, search);
  // The worker is looked for before the source is checked, so when both are wrong the caller gets
  // the worker's message.
  auto worker = TRY(worker_command(app, search));
  contract::WorkerRequest flags("--probe-source-quality");
  TRY_STATUS(set_source(flags, source, source_mode, "Source kualitas tidak valid."));
  flags.set("--ffprobe", ffprobe);
  // The profile is only looked at when the session is asked for.
  if (use_youtube_session) {
    // Without a profile the flag is left out and the probe still runs.
    if (auto profile = app::chrome_profile_cookie_paths()) flags.set("--youtube-session-profile", profile->string());
  }
  return run_worker_last_line(std::move(worker), flags.to_argv(),
                              "Probe kualitas source gagal dimulai: ", "Resolusi source tidak dapat dibaca.");
}

Result<Json> probe_channel_from_url(app::AppHandle& app, std::string_view url, const WorkerSearch& search) {
  auto worker = TRY(worker_command(app, search));
  // The address is passed on untested; check_channel_url holds that test.
  return run_worker_last_line(std::move(worker),
                              contract::WorkerRequest("--channel-from-url", std::string(url)).to_argv(),
                              "Membaca channel dari URL gagal dimulai: ", "Channel tidak dapat dibaca dari URL ini.");
}

Result<Json> detect_local_source_channel(app::AppHandle& app, std::string_view path, const WorkerSearch& search) {
  // Here the file is checked before the worker is looked for, the reverse of probe_source_quality.
  const auto canonical = canonical_existing_path(fs::path(std::string(path)));
  if (!canonical) return fail("File lokal tidak ditemukan.");
  if (!is_supported_video(*canonical)) return fail("File video tidak didukung.");
  const std::string ffprobe = resource_tool_or_name(app, kFfprobeToolName, search);
  auto worker = TRY(worker_command(app, search));
  contract::WorkerRequest request("--detect-local-channel", canonical->string());
  request.set("--ffprobe", ffprobe);
  return run_worker_last_line(std::move(worker), request.to_argv(),
                              "Deteksi channel sumber gagal dimulai: ", "Deteksi channel sumber gagal.");
}

}  // namespace tarvoni::processing
