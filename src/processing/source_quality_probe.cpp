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
  auto canonical = fs::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

Result<std::vector<std::string>> source_arguments(std::string_view source, std::string_view source_mode,
                                                  std::string_view invalid_source) {
  if (source_mode == "local") {
    const auto canonical = canonical_existing_path(fs::path(std::string(source)));
    if (!canonical) return fail("Local video file is unavailable.");
    if (!is_supported_video(*canonical)) return fail("Unsupported local video file.");
    return std::vector<std::string>{"--input-path", canonical->string()};
  }
  if (source_mode == "url" && is_http_url(source)) return std::vector<std::string>{"--url", std::string(source)};
  return fail(std::string(invalid_source));
}

Result<Json> probe_source_quality(app::AppHandle& app, std::string_view source, std::string_view source_mode,
                                  bool use_youtube_session, const WorkerSearch& search) {
  const std::string ffprobe = resource_tool_or_name(app, kFfprobeToolName, search);
  auto worker = TRY(worker_command(app, search));
  auto flags = TRY(source_arguments(source, source_mode, "Source kualitas tidak valid."));
  flags.insert(flags.end(), {"--probe-source-quality", "--ffprobe", ffprobe});
  // The profile is only looked at when the session is asked for.
  if (use_youtube_session) {
    if (auto profile = app::chrome_profile_cookie_paths())
      flags.insert(flags.end(), {"--youtube-session-profile", profile->string()});
  }
  return run_worker_last_line(std::move(worker), flags, "Probe kualitas source gagal dimulai: ",
                            "Resolusi source tidak dapat dibaca.");
}

Result<Json> probe_channel_from_url(app::AppHandle& app, std::string_view url, const WorkerSearch& search) {
  auto worker = TRY(worker_command(app, search));
  return run_worker_last_line(std::move(worker), {"--channel-from-url", std::string(url)},
                            "Membaca channel dari URL gagal dimulai: ", "Channel tidak dapat dibaca dari URL ini.");
}

Result<Json> detect_local_source_channel(app::AppHandle& app, std::string_view path, const WorkerSearch& search) {
  const auto canonical = canonical_existing_path(fs::path(std::string(path)));
  if (!canonical) return fail("File lokal tidak ditemukan.");
  if (!is_supported_video(*canonical)) return fail("File video tidak didukung.");
  const std::string ffprobe = resource_tool_or_name(app, kFfprobeToolName, search);
  auto worker = TRY(worker_command(app, search));
  return run_worker_last_line(std::move(worker), {"--detect-local-channel", canonical->string(), "--ffprobe", ffprobe},
                            "Deteksi channel sumber gagal dimulai: ", "Deteksi channel sumber gagal.");
}

}  // namespace tarvoni::processing
