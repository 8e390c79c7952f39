#pragma once
// The source of a job: a local video file, checked before any tool runs, or a web address
// downloaded with yt-dlp when that program is installed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "contract/prefetch_failures.hpp"
#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

struct SourceFile {
  std::string path;        // absolute
  std::string title;       // shown to the user and used for the result folder's name
  bool temporary = false;  // the worker's own download in the temporary folder
};

// An existing, readable regular file, as an absolute path; the message says what is wrong.
Result<SourceFile> local_source(const std::string& input_path);

struct DownloadProgress {
  double percent = -1;  // -1 when unknown
  std::optional<double> downloaded_bytes;
  std::optional<double> total_bytes;
  std::optional<double> speed_bps;
  std::optional<double> eta;
};

// yt-dlp on PATH, or the message telling that web addresses need it.
Result<std::string> find_downloader();

// Downloads `url` into `folder` with yt-dlp (a single video, at most 1080p, as mp4).
Result<SourceFile> download_source(ToolRunner& runner, const std::string& downloader, const std::string& url,
                                   const std::filesystem::path& folder, const std::string& ffmpeg, bool temporary,
                                   const std::function<void(const DownloadProgress&)>& on_progress,
                                   std::string* stderr_text = nullptr);

// One "tarvoni-progress <downloaded> <total> <estimate> <speed> <eta>" line ("NA" for unknown).
std::optional<DownloadProgress> parse_download_progress(std::string_view line);

// What a failed yt-dlp run means, in the words the queue's retry rules know: a site that needs
// a newer yt-dlp, an address yt-dlp does not support and a video that is gone are not tried
// again; anything else (the network, the site being slow) is "<prefix> (<last error>)."
std::string download_failure_text(std::string_view stderr_text,
                                  std::string_view prefix = "yt-dlp gagal mengunduh video");

// The code of a failed yt-dlp run's error (contract/worker_failures.hpp): what the page decides
// on, from what yt-dlp wrote.
ErrorCode download_failure_error_code(std::string_view stderr_text);

// The failure's kind for a prefetch's "prefetch_failed" event: a site that needs a newer yt-dlp,
// an address yt-dlp does not support, a video that is gone, or any other failed download.
contract::PrefetchFailure download_failure_code(std::string_view stderr_text);

// A short title for an address: its last path segment, else its host, else the address.
std::string title_from_url(const std::string& url);

}  // namespace tarvoni::worker
