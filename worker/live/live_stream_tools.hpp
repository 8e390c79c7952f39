#pragma once
// What the manager asks of yt-dlp and ffmpeg beside reading a stream: the stream's title and
// channel (yt-dlp's metadata), a picture of its buffer for the stream-map dialog, and the TikTok
// session's cookies as a file for yt-dlp.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

struct StreamMetadata {
  std::string title;
  std::string channel;
};

// yt-dlp's JSON of one video to its title and channel (the uploader when no channel is named).
StreamMetadata stream_metadata_of(const Json& info);

// Reads the stream's metadata with yt-dlp (`cookies` passed on when given).
Result<StreamMetadata> read_stream_metadata(ToolRunner& runner, const std::string& ytdlp, const std::string& url,
                                            const std::optional<std::filesystem::path>& cookies);

// The first picture of a media file as a JPEG data address ("data:image/jpeg;base64,..."), at
// most 640 pixels wide.
Result<std::string> preview_picture(ToolRunner& runner, const std::string& ffmpeg, const std::filesystem::path& media);

// Whether yt-dlp needs the TikTok session for this address.
bool is_tiktok_address(const std::string& url);

// The session's cookies (objects of name, value, domain, path, secure, expires) in the Netscape
// cookie-file form yt-dlp reads. Cookies without a name are left out.
std::string netscape_cookie_file(const Json& cookies);

// Writes the cookie file into a folder only the user may read ("<folder>/cookies.txt", the
// folder 0700, the file 0600) and answers its path.
Result<std::filesystem::path> write_private_cookie_file(const std::filesystem::path& folder, const Json& cookies);

}  // namespace tarvoni::worker
