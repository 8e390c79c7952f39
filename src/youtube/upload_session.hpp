#pragma once
// The account service's part of an upload: it opens the YouTube resumable-upload session for the
// user's connected channel, is told when the video is published (confirm), and hears how a failed
// transfer ended (refusal or interruption). And the check every session address passes before a
// byte is sent to it.
//
// Session addresses must be HTTPS on port 443 of one of YouTube's two upload hosts. The tests'
// fake YouTube is reached through the setting TARVONI_YOUTUBE_UPLOAD_TEST_HOST ("127.0.0.1:<port>",
// accepted only for a loopback host), with TARVONI_YOUTUBE_UPLOAD_CA_FILE naming the certificate
// to trust for the transfer; the shipped program sets neither.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "commercial/social_connections.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::youtube {

inline constexpr const char* kUploadTestHostSetting = "TARVONI_YOUTUBE_UPLOAD_TEST_HOST";
inline constexpr const char* kUploadCaFileSetting = "TARVONI_YOUTUBE_UPLOAD_CA_FILE";
// The account service's answer when it offers no YouTube upload (one rule for every YouTube path).
inline constexpr const char* kBackendUnsupported = commercial::kYoutubeUnsupported;

// The address unchanged when it may receive the clip, else the check's message.
Result<std::string> check_session_address(const std::string& address);

struct SessionRequest {
  std::string item_id;
  std::string channel_id;
  std::string file_sha256;
  std::uint64_t video_size = 0;
  double duration_sec = 0;
  Json metadata;  // the publish metadata object
};

struct OpenedSession {
  std::string upload_url;
  std::optional<std::string> upload_token;  // held in memory only
  std::optional<std::string> job_id;
};

Json open_session_body(const SessionRequest& request);
Result<OpenedSession> open_upload_session(app::AppHandle& app, const SessionRequest& request);
Status confirm_publication(app::AppHandle& app, const std::string& job_id, const std::string& video_id,
                           const std::string& privacy_status, bool is_short);
// Both reports ignore their outcome.
void report_refusal(app::AppHandle& app, const std::string& job_id, const std::string& code,
                    const std::string& message);
void report_interruption(app::AppHandle& app, const std::string& job_id, const std::string& message);

using commercial::youtube_backend_unsupported;

Result<Json> get_youtube_schedule(app::AppHandle& app, const std::string& channel_id);

}  // namespace tarvoni::youtube
