/*
 * Decides what the account service's replies mean for a publish. The init reply becomes a session
 * to upload to, a session already active, or a failure; a status reply becomes a final answer or
 * nothing, which tells the polling caller to go on. Text members are read through one helper that
 * treats absent and wrongly typed values alike.
 */
#include "commercial/tiktok_publish_replies.hpp"

#include "commercial/backend_client.hpp"
#include "core/url.hpp"

namespace tarvoni::commercial {
namespace {

std::optional<std::string> text_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Result<TikTokInitReply> read_conflict(const std::string& body) {
  // A body that is not JSON becomes null, so all three lookups come back empty and the 409 ends as
  // a plain failure.
  const Json conflict = parse_json(body).value_or(Json());
  const Json detail = conflict.is_object() ? conflict.value("detail", Json()) : Json();
  const auto code = text_member(detail, "code");
  const auto publish_id = text_member(detail, "publish_id");
  const auto job_id = text_member(detail, "job_id");
  // Both ids are required, since the caller follows the active session by them.
  if (code == std::optional<std::string>("TIKTOK_SESSION_ACTIVE") && publish_id && job_id)
    return TikTokActiveSession{*publish_id, *job_id};
  return fail(backend_error_message(kTikTokInitContext, 409, body));
}

}  // namespace

Result<TikTokInitReply> read_tiktok_init_reply(const HttpResponse& reply) {
  // Must come before the ok() test, which would turn an active session into a failure.
  if (reply.status == 409) return read_conflict(reply.body);
  if (!reply.ok())
    return fail(tiktok_init_failure(backend_error_message(kTikTokInitContext, reply.status, reply.body)));
  const auto opened = parse_json(reply.body);
  if (!opened) return fail(std::string(kTikTokInitContext) + ": respons server tidak valid.");
  const auto upload_url = text_member(*opened, "upload_url");
  if (!upload_url) return fail("TikTok tidak memberikan upload URL.");
  const auto publish_id = text_member(*opened, "publish_id");
  if (!publish_id) return fail("TikTok tidak memberikan publish ID.");
  const auto job_id = text_member(*opened, "job_id");
  if (!job_id) return fail("Identity tidak memberikan job ID TikTok.");
  // The clip goes to TikTok only over https.
  if (const auto parsed = parse_url(*upload_url); !parsed || parsed->scheme != "https") {
    return fail("TikTok memberikan upload URL yang tidak aman.");
  }
  return TikTokUploadSession{*upload_url, *publish_id, *job_id};
}

std::string tiktok_init_failure(std::string text) {
  // Safe to apply twice, as the replacement text does not end in ": Not Found".
  if (text.ends_with(": Not Found"))
    return "Server Tarvoni belum mendukung upload TikTok. Perbarui backend Identity lalu coba lagi.";
  return text;
}

Json tiktok_reply_with_ids(Json reply, const std::string& publish_id, const std::string& job_id) {
  // The caller's ids overwrite those in the reply, so the answer names the session that was
  // opened.
  if (!reply.is_object()) reply = Json::object();
  reply["publish_id"] = publish_id;
  reply["job_id"] = job_id;
  return reply;
}

Json tiktok_processing_answer(const std::string& publish_id, const std::string& job_id) {
  return Json{{"status", "PROCESSING_UPLOAD"}, {"publish_id", publish_id}, {"job_id", job_id}, {"processing", true}};
}

bool tiktok_publish_done(const Json& reply) {
  // A missing or non-text status becomes "", which matches neither value and so counts as not
  // done.
  const std::string status = text_member(reply, "status").value_or("");
  return status == "SEND_TO_USER_INBOX" || status == "PUBLISH_COMPLETE";
}

std::optional<Json> tiktok_publish_outcome(const Json& reply, const std::string& publish_id,
                                           const std::string& job_id) {
  if (tiktok_publish_done(reply)) return tiktok_reply_with_ids(reply, publish_id, job_id);
  if (text_member(reply, "status") == std::optional<std::string>("FAILED")) {
    // TikTok's refusal is an outcome the interface reads (and then drops its intent key), not
    // a failure of the command.
    Json failed = tiktok_reply_with_ids(reply, publish_id, job_id);
    // operator[] inserts null when the key is absent, so this one test covers both a missing
    // reason and one that is not a text.
    if (!failed["fail_reason"].is_string()) failed["fail_reason"] = "TikTok menolak video.";
    return failed;
  }
  // An unknown status also lands here and means "keep polling"; the caller's poll limit ends the
  // wait.
  return std::nullopt;
}

}  // namespace tarvoni::commercial
