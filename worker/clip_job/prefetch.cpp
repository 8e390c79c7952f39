/*
 * Runs one download of a web video and reports it as events and an exit code. The address and
 * folder are checked first, then the note of an earlier run; yt-dlp is looked up only when that
 * note gives no file, so a repeated run succeeds even without yt-dlp. Progress arrives through a
 * callback given to download_source, and its stderr text picks the failure's code. The note is
 * written last, once the file is known to exist.
 */
#include "worker/clip_job/prefetch.hpp"

#include <cmath>

#include "core/json.hpp"
#include "contract/prefetch_failures.hpp"
#include "core/url.hpp"
#include "platform/atomic_file.hpp"
#include "worker/protocol/event_writer.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoteName = "prefetch.json";

// Bytes of unfinished downloads yt-dlp left in the folder.
long long partial_bytes(const fs::path& folder) {
  long long total = 0;
  std::error_code error;
  // Only the folder's top level is counted; a folder that does not exist sets error and gives 0.
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
    if (it->path().extension() == ".part" && it->is_regular_file(error))
      total += static_cast<long long>(it->file_size(error));
  return total;
}

}  // namespace

fs::path download_folder_of(const fs::path& temp_dir) { return temp_dir / "download"; }

std::optional<SourceFile> prefetched_source(const fs::path& temp_dir, const std::string& url) {
  auto text = platform::read_file(download_folder_of(temp_dir) / kNoteName);
  if (!text) return std::nullopt;
  auto note = parse_json(*text);
  // The folder may hold the download of another address, so the note counts only when its url is
  // exactly the same text.
  if (!note || !note->is_object() || note->value("url", "") != url) return std::nullopt;
  SourceFile source;
  source.path = note->value("path", "");
  source.title = note->value("title", "");
  source.temporary = true;
  std::error_code error;
  // The note can outlive the file it names, so the file itself is checked as well.
  if (source.path.empty() || !fs::is_regular_file(source.path, error)) return std::nullopt;
  if (source.title.empty()) source.title = fs::path(source.path).stem().string();
  return source;
}

// A failed write is ignored: the download itself succeeded, and without a note a later run finds
// nothing and downloads again.
void note_prefetched_source(const fs::path& temp_dir, const std::string& url, const SourceFile& source) {
  (void)platform::write_file_atomic(
      download_folder_of(temp_dir) / kNoteName,
      to_compact_json(Json{{"url", url}, {"path", source.path}, {"title", source.title}}));
}

int run_prefetch_source(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err) {
  const std::string url = args.prefetch_url.value_or("");
  const fs::path temp_dir = args.temp_dir.value_or("");
  EventWriter events(out, temp_dir.filename().string());
  // Emits the failure event and returns the exit code 1, so a caller can simply return its result.
  // It may run before the folder is checked, hence the test for an empty temp_dir.
  auto failed = [&](contract::PrefetchFailure failure, const std::string& message) {
    const contract::PrefetchFailureSpec& kind = contract::prefetch_failure(failure);
    events.emit("prefetch_failed",
                {{"code", kind.code},
                 {"message", message},
                 {"action_required", kind.action_required},
                 {"partial_bytes", temp_dir.empty() ? 0 : partial_bytes(download_folder_of(temp_dir))}});
    std::fprintf(err, "%s\n", message.c_str());
    return 1;
  };
  using enum contract::PrefetchFailure;
  if (!is_http_url(url)) return failed(invalid_url, "Alamat video tidak valid (bukan http atau https).");
  if (temp_dir.empty()) return failed(invalid_request, "Folder sementara prefetch tidak valid: tidak diberikan.");
  if (prefetched_source(temp_dir, url)) {
    events.emit("prefetch_progress", {{"progress", 100},
                                      {"speed_bps", 0},
                                      {"downloaded_bytes", 0},
                                      {"total_bytes", 0},
                                      {"eta", 0},
                                      {"message", "Video sudah diunduh sebelumnya."}});
    return 0;
  }
  auto downloader = find_downloader();
  if (!downloader) return failed(ytdlp_missing, downloader.error());

  int last_step = -1;
  std::string stderr_text;
  auto source = download_source(
      runner, *downloader, url, download_folder_of(temp_dir), args.ffmpeg.value_or("ffmpeg"), true,
      [&](const DownloadProgress& progress) {
        const int step = static_cast<int>(std::floor(progress.percent));
        // Sends at most one event per whole percent: 41.2 and 41.9 share step 41, and only the
        // first is sent. An unknown percent is -1, which equals the starting last_step, so nothing
        // is sent until a percent is known.
        if (step <= last_step) return;
        last_step = step;
        auto number = [](const std::optional<double>& value) { return value ? Json(std::llround(*value)) : Json(0); };
        events.emit("prefetch_progress", {{"progress", std::max(0.0, std::round(progress.percent * 10) / 10)},
                                          {"speed_bps", number(progress.speed_bps)},
                                          {"downloaded_bytes", number(progress.downloaded_bytes)},
                                          {"total_bytes", number(progress.total_bytes)},
                                          {"eta", number(progress.eta)},
                                          {"message", "Mengunduh video."}});
      },
      &stderr_text);
  if (!source) {
    // A cancelled run also comes back as an error, so cancellation is tested before the download's
    // own failure kinds.
    if (runner.cancelled()) return failed(cancelled, "Prefetch dibatalkan.");
    return failed(stderr_text.empty() ? download_failed : download_failure_code(stderr_text), source.error());
  }
  note_prefetched_source(temp_dir, url, *source);
  return 0;
}

}  // namespace tarvoni::worker
