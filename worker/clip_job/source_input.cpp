/*
 * Turns a local path or a web address into a SourceFile with a path and a title. local_source only
 * inspects the file system, while download_source starts yt-dlp and learns the results from marked
 * lines it tells yt-dlp to print. One handler takes those lines, filling in the path and title or
 * passing parsed progress to the caller. When the run fails, phrases in the tail of its stderr
 * choose a failure kind, on which both the error code and the user's message build.
 */
#include "worker/clip_job/source_input.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "core/os_error.hpp"
#include "core/url.hpp"
#include "platform/path_search.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// These markers must match the templates given to yt-dlp in download_source, trailing space
// included, since the readers cut off exactly their length.
constexpr std::string_view kProgressPrefix = "tarvoni-progress ";
constexpr std::string_view kFilePrefix = "tarvoni-file ";
constexpr std::string_view kTitlePrefix = "tarvoni-title ";

// Reads one printed figure. The words for an unknown value, an empty word, trailing characters as
// in "12x", infinity and negatives all become nullopt, so callers never calculate with them.
std::optional<double> figure(const std::string& word) {
  if (word.empty() || word == "NA" || word == "None") return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace

Result<SourceFile> local_source(const std::string& input_path) {
  if (input_path.empty()) return fail(ErrorCode::invalid_input, "Video sumber tidak valid: tidak diberikan.");
  std::error_code error;
  const fs::path path = fs::absolute(input_path, error);
  if (error)
    return fail(ErrorCode::invalid_input,
                "File video tidak valid atau tidak dapat dibaca: " + input_path + ": " + os_error_text(error));
  const auto status = fs::status(path, error);
  if (!fs::exists(status))
    return fail(ErrorCode::invalid_input, "Path video sumber tidak valid: file tidak ditemukan: " + input_path);
  if (!fs::is_regular_file(status))
    return fail(ErrorCode::invalid_input, "Path video sumber tidak valid: bukan file video: " + input_path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fail(ErrorCode::invalid_input,
                "File video tidak valid atau tidak dapat dibaca: " + input_path + ": " + last_os_error_text());
  ::close(fd);
  // The path follows symbolic links but the title keeps the given name: a link talk.mp4 to
  // 0001.mp4 yields the path of 0001.mp4 and the title "talk". If resolving fails, the absolute
  // path is used.
  const fs::path canonical = fs::canonical(path, error);
  SourceFile source;
  source.path = (error ? path : canonical).string();
  source.title = path.stem().string();
  return source;
}

Result<std::string> find_downloader() {
  if (auto found = platform::find_in_path("yt-dlp")) return found->string();
  return fail(ErrorCode::invalid_input,
              "yt-dlp tidak terpasang, jadi alamat web tidak valid untuk perangkat ini. Pasang yt-dlp, atau "
              "unduh videonya sendiri lalu pilih sebagai file lokal.");
}

std::optional<DownloadProgress> parse_download_progress(std::string_view line) {
  const auto at = line.find(kProgressPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::istringstream words{std::string(line.substr(at + kProgressPrefix.size()))};
  std::string downloaded, total, estimate, speed, eta;
  words >> downloaded >> total >> estimate >> speed >> eta;
  DownloadProgress progress;
  progress.downloaded_bytes = figure(downloaded);
  progress.total_bytes = figure(total);
  if (!progress.total_bytes) progress.total_bytes = figure(estimate);
  progress.speed_bps = figure(speed);
  progress.eta = figure(eta);
  // With the figures "512 NA 2048 NA 3" the estimate 2048 stands in for the total and percent
  // becomes 25. The cap at 100 matters when an estimate is lower than what has arrived; without a
  // total above zero, percent stays -1.
  if (progress.downloaded_bytes && progress.total_bytes && *progress.total_bytes > 0)
    progress.percent = std::min(100.0, *progress.downloaded_bytes / *progress.total_bytes * 100.0);
  return progress;
}

Result<SourceFile> download_source(ToolRunner& runner, const std::string& downloader, const std::string& url,
                                   const fs::path& folder, const std::string& ffmpeg, bool temporary,
                                   const std::function<void(const DownloadProgress&)>& on_progress,
                                   std::string* stderr_text) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Folder unduhan tidak dapat ditulis: " + folder.string() + ": " + os_error_text(error));

  // --print quiets yt-dlp, so --progress is needed to keep the progress lines coming, and
  // --newline to end each as a line that on_line can read. The format choice prefers heights up to
  // 1080 and falls back to any height. The after_move prints come once the file is in its final
  // place, and 80B cuts the title to 80 bytes to keep the file name short.
  std::vector<std::string> argv = {downloader,
                                   "--newline",
                                   "--progress",
                                   "--no-playlist",
                                   "--no-mtime",
                                   "-f",
                                   "bv*[height<=1080]+ba/b[height<=1080]/bv*+ba/b",
                                   "--merge-output-format",
                                   "mp4",
                                   "-P",
                                   folder.string(),
                                   "-o",
                                   "%(title).80B [%(id)s].%(ext)s",
                                   "--progress-template",
                                   "download:tarvoni-progress %(progress.downloaded_bytes)s %(progress.total_bytes)s "
                                   "%(progress.total_bytes_estimate)s %(progress.speed)s %(progress.eta)s",
                                   "--print",
                                   "after_move:tarvoni-file %(filepath)s",
                                   "--print",
                                   "after_move:tarvoni-title %(title)s"};
  // A bare name such as "ffmpeg" is left for yt-dlp to find by itself; only a path is passed on.
  if (ffmpeg.find('/') != std::string::npos) {
    argv.push_back("--ffmpeg-location");
    argv.push_back(ffmpeg);
  }
  // Ends the options, so an address beginning with a dash is still read as an address.
  argv.push_back("--");
  argv.push_back(url);

  SourceFile source;
  source.temporary = temporary;
  // Serves stdout and stderr alike. File and title lines are tested first, so a title that happens
  // to contain the progress marker is not taken for progress.
  auto on_line = [&](std::string_view line) {
    if (line.starts_with(kFilePrefix))
      source.path = std::string(line.substr(kFilePrefix.size()));
    else if (line.starts_with(kTitlePrefix))
      source.title = std::string(line.substr(kTitlePrefix.size()));
    else if (auto progress = parse_download_progress(line); progress && on_progress)
      on_progress(*progress);
  };
  auto run = TRY(runner.run(argv, on_line, on_line));
  // Handed out before the status is checked, so the caller can classify a failed run too.
  if (stderr_text) *stderr_text = run.stderr_tail;
  if (!run.status.success())
    return fail(download_failure_error_code(run.stderr_tail), download_failure_text(run.stderr_tail));
  if (source.path.empty()) return fail("yt-dlp selesai tanpa menyebut file hasil unduhan.");
  if (!fs::is_regular_file(source.path, error)) return fail("File hasil unduhan tidak ditemukan: " + source.path);
  if (source.title.empty()) source.title = fs::path(source.path).stem().string();
  return source;
}

namespace {

// Needles must be in lower case, because only the text is lowered before the search.
bool mentions(std::string_view text, std::initializer_list<std::string_view> needles) {
  std::string lower(text);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto needle : needles)
    if (lower.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

// The first match decides: text with both "unable to extract" and "video unavailable" counts as
// ytdlp_outdated. Text without a known phrase, empty text included, is download_failed.
contract::PrefetchFailure download_failure_code(std::string_view stderr_text) {
  using enum contract::PrefetchFailure;
  if (mentions(stderr_text, {"please update", "update yt-dlp", "nsig extraction failed", "unable to extract",
                             "requested format is not available", "signature extraction failed"}))
    return ytdlp_outdated;
  if (mentions(stderr_text, {"unsupported url", "is not a valid url", "no video could be found"})) return invalid_url;
  if (mentions(stderr_text, {"video unavailable", "private video", "has been removed", "not available in your country",
                             "this video is not available", "http error 404", "http error 410"}))
    return permanent_unavailable;
  return download_failed;
}

ErrorCode download_failure_error_code(std::string_view stderr_text) {
  using enum contract::PrefetchFailure;
  const contract::PrefetchFailure code = download_failure_code(stderr_text);
  if (code == ytdlp_outdated) return ErrorCode::invalid_input;
  if (code == invalid_url) return ErrorCode::not_video_page;
  // Must come before the permanent_unavailable test, because "private video" belongs to that kind
  // too and would otherwise end as video_unavailable. "members-only" is in none of the kinds'
  // phrases and is recognised only here.
  if (mentions(stderr_text, {"private video", "this video is private", "members-only", "granted access to this video"}))
    return ErrorCode::video_private;
  if (code == permanent_unavailable) return ErrorCode::video_unavailable;
  // Only download_failed is left at this point; the text is searched again to tell a missing login
  // from a network problem.
  if (mentions(stderr_text, {"sign in to confirm", "use --cookies", "cookies-from-browser", "login required",
                             "only available for registered users"}))
    return ErrorCode::session_required;
  if (mentions(stderr_text,
               {"could not resolve host", "name or service not known", "temporary failure in name resolution",
                "network is unreachable", "no route to host", "connection refused", "connection reset", "timed out",
                "urlopen error", "errno -2", "errno -3"}))
    return ErrorCode::network;
  return ErrorCode::failed;
}

std::string download_failure_text(std::string_view stderr_text, std::string_view prefix) {
  using enum contract::PrefetchFailure;
  const contract::PrefetchFailure code = download_failure_code(stderr_text);
  const std::string tail = error_tail_suffix(stderr_text);
  if (code == ytdlp_outdated)
    return "Situs ini membutuhkan yt-dlp yang lebih baru; versi yang terpasang tidak valid lagi untuk situs ini. "
           "Perbarui yt-dlp lalu coba lagi" +
           tail + ".";
  if (code == invalid_url) return "Alamat video tidak valid atau tidak didukung oleh yt-dlp" + tail + ".";
  if (code == permanent_unavailable) return "Video tidak tersedia di situsnya (video unavailable)" + tail + ".";
  return std::string(prefix) + tail + ".";
}

std::string title_from_url(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed) return url;
  std::string_view path = parsed->path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // With the end slashes gone, "/shows/clip-7/" gives "clip-7", while a path of slashes alone is
  // empty by now and falls through to the host.
  if (auto slash = path.rfind('/'); slash != std::string_view::npos && slash + 1 < path.size())
    return std::string(path.substr(slash + 1));
  if (!parsed->host.empty()) return parsed->host;
  return url;
}

}  // namespace tarvoni::worker
