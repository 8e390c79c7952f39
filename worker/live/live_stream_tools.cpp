/*
 * Wraps single yt-dlp and ffmpeg runs and turns their output into values the live code can use,
 * with failures returned as messages that carry the tool's last error output. Separately, it turns
 * a cookie list into the text file yt-dlp reads: the text is built in memory first, then written
 * to a newly created file. The functions keep no state between calls.
 */
#include "worker/common/json_values.hpp"
#include "worker/live/live_stream_tools.hpp"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base64.hpp"
#include "core/os_error.hpp"
#include "core/url.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// A cookie field may hold no tab nor line break, or the file's lines would shift.
std::string field(std::string text) {
  // Replaced, not removed, so the value keeps its length.
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

// Anything but an object gives empty fields, and so does a missing title; neither is an error
// here.
StreamMetadata stream_metadata_of(const Json& info) {
  if (!info.is_object()) return {};
  StreamMetadata metadata{text_or(info, "title"), text_or(info, "channel")};
  if (metadata.channel.empty()) metadata.channel = text_or(info, "uploader");
  return metadata;
}

Result<StreamMetadata> read_stream_metadata(ToolRunner& runner, const std::string& ytdlp, const std::string& url,
                                            const std::optional<fs::path>& cookies) {
  std::vector<std::string> argv{ytdlp,           "--quiet",           "--no-warnings", "--skip-download",
                                "--no-playlist", "--dump-single-json"};
  // The address goes last, after the options, whether or not cookies are added.
  if (cookies) argv.insert(argv.end(), {"--cookies", cookies->string()});
  argv.push_back(url);
  auto run = runner.run(argv);
  if (!run) return fail(run.error());
  if (!run->status.success())
    return fail("Metadata livestream tidak terbaca" + error_tail_suffix(run->stderr_tail) + ".");
  auto info = parse_json(run->stdout_text);
  // A successful exit is not enough: the output must also parse as an object before it is read.
  if (!info || !info->is_object()) return fail("Metadata livestream tidak terbaca: yt-dlp tidak mengembalikan JSON.");
  return stream_metadata_of(*info);
}

// The picture comes through a pipe and is gathered in memory, so no image file is made. A
// 1920x1080 source becomes 640x360, a narrower one keeps its width, and -2 keeps the height even.
Result<std::string> preview_picture(ToolRunner& runner, const std::string& ffmpeg, const fs::path& media) {
  std::string jpeg;
  auto run = runner.run_raw({ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-i", media.string(),
                             "-frames:v", "1", "-vf", "scale='min(640,iw)':-2", "-q:v", "5", "-f", "mjpeg", "pipe:1"},
                            [&](std::string_view bytes) { jpeg.append(bytes); });
  if (!run) return fail(run.error());
  // ffmpeg can exit with success without having decoded a frame, hence the check for empty output.
  if (!run->status.success() || jpeg.empty())
    return fail("Frame livestream tidak dapat diambil" + error_tail_suffix(run->stderr_tail) + ".");
  return "data:image/jpeg;base64," + base64_encode(jpeg);
}

bool is_tiktok_address(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed) return false;
  std::string host = parsed->host;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // ".tiktok.com" has 11 characters, so a longer host has a real subdomain before it. The leading
  // dot keeps out hosts that merely end in the same letters.
  return host == "tiktok.com" || (host.size() > 11 && host.ends_with(".tiktok.com"));
}

std::string netscape_cookie_file(const Json& cookies) {
  std::string file = "# Netscape HTTP Cookie File\n";
  if (!cookies.is_array()) return file;
  for (const auto& cookie : cookies) {
    if (!cookie.is_object()) continue;
    const std::string name = field(text_or(cookie, "name"));
    if (name.empty()) continue;
    std::string domain = field(text_or(cookie, "domain"));
    if (domain.empty()) domain = ".tiktok.com";
    std::string path = field(text_or(cookie, "path"));
    if (path.empty()) path = "/";
    const auto secure = cookie.find("secure");
    const auto expires = cookie.find("expires");
    // A missing, fractional or text expiry becomes 0, as does a negative one below; 0 marks a
    // session cookie.
    const long long expiry = expires != cookie.end() && expires->is_number_integer() ? expires->get<long long>() : 0;
    // The second column says whether subdomains match, which follows from a leading dot. The
    // secure column is FALSE only for an explicit false; a missing or non-boolean value counts as
    // TRUE.
    file += domain + "\t" + (domain.starts_with(".") ? "TRUE" : "FALSE") + "\t" + path + "\t" +
            (secure == cookie.end() || !secure->is_boolean() || secure->get<bool>() ? "TRUE" : "FALSE") + "\t" +
            std::to_string(std::max(0LL, expiry)) + "\t" + name + "\t" + field(text_or(cookie, "value")) + "\n";
  }
  return file;
}

Result<fs::path> write_private_cookie_file(const fs::path& folder, const Json& cookies) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Folder sesi TikTok tidak dapat dibuat: " + os_error_text(error));
  // Set explicitly because create_directories leaves an existing folder's permissions as they
  // were.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return fail("Folder sesi TikTok tidak dapat dikunci: " + os_error_text(error));
  const fs::path file = folder / "cookies.txt";
  // The mode 0600 applies only when open() creates the file, so an old one is removed first.
  // O_EXCL then makes open() fail if something still has that name.
  fs::remove(file, error);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("File sesi TikTok tidak dapat ditulis: " + last_os_error_text());
  const std::string text = netscape_cookie_file(cookies);
  std::size_t written = 0;
  // write() may take only part of the text, so the loop goes on from where it stopped.
  while (written < text.size()) {
    const auto n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      // Read before close() and remove(), which may change errno. The incomplete file is then
      // removed.
      const std::string message = last_os_error_text();
      ::close(fd);
      fs::remove(file, error);
      return fail("File sesi TikTok tidak dapat ditulis: " + message);
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return file;
}

}  // namespace tarvoni::worker
