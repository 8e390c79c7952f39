#pragma once
// The account service's replies while a clip is published to TikTok, read without any exchange:
// the reply that opens the publish session and the publish status replies.
#include <optional>
#include <string>
#include <variant>

#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

inline constexpr const char* kTikTokInitContext = "Membuat sesi upload TikTok gagal";

// A new publish session: the clip goes to upload_url (https only).
struct TikTokUploadSession {
  std::string upload_url;
  std::string publish_id;
  std::string job_id;
};
// A session TikTok already holds for this clip (a 409 naming it): the publish goes on from it.
struct TikTokActiveSession {
  std::string publish_id;
  std::string job_id;
};
using TikTokInitReply = std::variant<TikTokUploadSession, TikTokActiveSession>;

// The final reply to the publish-init request. A 409 is an active session when its detail has
// code "TIKTOK_SESSION_ACTIVE", publish_id and job_id texts, else the service's message; a
// success must be JSON with upload_url, publish_id and job_id texts and an https upload_url; any
// other status is the service's message (through tiktok_init_failure).
Result<TikTokInitReply> read_tiktok_init_reply(const HttpResponse& reply);

// A failure of the publish-init request: one ending ": Not Found" means the service cannot
// publish to TikTok yet; any other text unchanged.
std::string tiktok_init_failure(std::string text);

// The reply as an object (another value becomes an empty one) with publish_id and job_id set.
Json tiktok_reply_with_ids(Json reply, const std::string& publish_id, const std::string& job_id);
// The answer of a publish TikTok is still working on.
Json tiktok_processing_answer(const std::string& publish_id, const std::string& job_id);

// The answer a status reply ends the publish with: the reply with the ids when its status is
// "SEND_TO_USER_INBOX" or "PUBLISH_COMPLETE", or "FAILED" (fail_reason then a text, TikTok's own
// or "TikTok menolak video."); nothing while TikTok is still at work.
std::optional<Json> tiktok_publish_outcome(const Json& reply, const std::string& publish_id, const std::string& job_id);

// The status reply says the clip reached TikTok ("SEND_TO_USER_INBOX" or "PUBLISH_COMPLETE").
bool tiktok_publish_done(const Json& reply);

}  // namespace tarvoni::commercial
