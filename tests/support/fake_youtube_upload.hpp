#pragma once
// Our stand-in for YouTube's resumable-upload endpoint, served by the fake account service on its
// own routes (PUT /upload/youtube/v3/videos?upload_id=<n>), beside the account service's YouTube
// publishing routes that hand its sessions out.
//
// A session is opened by the account service's default publish/init reply. Then, like YouTube:
//   "Content-Range: bytes */<size>"           308 with "Range: bytes=0-<held-1>" (none when
//                                             nothing is held), or the video resource once every
//                                             byte is held
//   "Content-Range: bytes <a>-<b>/<size>"     appended when a is the held position; 308 with the
//                                             range while bytes are missing, 201 with the video
//                                             resource {"id", "status": {"privacyStatus"}} when
//                                             the last byte arrives
// Faults on demand: the next requests answer a status (fail_next), the next chunk is kept only in
// part and answered 503 (cut_next_chunk: a connection that broke after some bytes), every request
// waits first (slow mode). Replies queued on the account service for "PUT /upload/youtube/v3/videos"
// take precedence, as for every route.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>

#include "core/json.hpp"

namespace tarvoni::test {

inline constexpr const char* kFakeYouTubeUploadPath = "/upload/youtube/v3/videos";

class FakeYouTubeUploads {
 public:
  // A new session for a file of `size` bytes; its upload_id.
  std::string open_session(std::uint64_t size);

  void fail_next(int count, int status);
  // The next chunk keeps only its first `bytes` bytes and is answered 503.
  void cut_next_chunk(std::uint64_t bytes);
  void set_delay(std::chrono::milliseconds delay);
  // The privacy the video resource reports (default "private"); empty: no status object.
  void set_privacy(std::string privacy);

  std::uint64_t held(const std::string& upload_id) const;
  // SHA-256 of the bytes a session holds.
  std::string held_sha256(const std::string& upload_id) const;
  std::size_t session_count() const;

  // Script from a control request: {"fail_next", "status", "cut_next_chunk", "delay_ms", "privacy"}.
  void script(const Json& command);

  // Answers one PUT to the upload path; `body` is the whole request body.
  void handle(const httplib::Request& request, httplib::Response& response, const std::string& body);

 private:
  struct Session {
    std::uint64_t size = 0;
    std::string data;
    std::optional<std::string> video_id;
  };
  Json video_resource(const std::string& id) const;

  mutable std::mutex mutex_;
  std::map<std::string, Session> sessions_;
  int counter_ = 0;
  int fail_count_ = 0;
  int fail_status_ = 503;
  std::optional<std::uint64_t> cut_;
  std::chrono::milliseconds delay_{0};
  std::string privacy_ = "private";
};

}  // namespace tarvoni::test
