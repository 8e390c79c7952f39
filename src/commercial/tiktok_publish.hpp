#pragma once
// Publishing one finished clip to TikTok: the account service opens a publish session and names
// TikTok's upload address; the host uploads the file there in chunks and follows the publish
// until TikTok reports it done, failed or still working.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

struct TikTokPublishRequest {
  std::string item_id;
  std::string intent_key;
  std::string file_path;
  std::string account_id;
  std::string mode;  // "draft" or "direct"
  double duration_sec = 0;
  std::string title;
  std::optional<std::string> privacy_level;
  bool disable_comment = false;
  bool disable_duet = false;
  bool disable_stitch = false;
  bool brand_content_toggle = false;
  bool brand_organic_toggle = false;
  bool is_aigc = false;
};

inline constexpr std::uint64_t kTikTokChunkSize = 33'554'432;  // 32 MiB

// The chunk lengths of an upload: the whole file up to 64 MiB, else 32 MiB chunks with the
// remainder added to the last one.
std::vector<std::uint64_t> tiktok_upload_plan(std::uint64_t file_size);

// The answer is the final status reply with publish_id and job_id: "PUBLISH_COMPLETE" or
// "SEND_TO_USER_INBOX" when done, "FAILED" (with fail_reason) when TikTok refused the video, so
// that the interface reads every outcome of TikTok itself from the answer; processing forms carry
// `processing` true. A failure of the command is a failure of the host or the service.
Result<Json> publish_tiktok_video(app::AppHandle& app, const TikTokPublishRequest& request);
Result<Json> poll_tiktok_publish(app::AppHandle& app, const std::string& publish_id, const std::string& mode);

}  // namespace tarvoni::commercial
