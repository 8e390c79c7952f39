// The account service's replies while a clip is published to TikTok (see reply_input.hpp): the
// reply that opens the publish session, and the same body read as a publish status reply.
#include <cstdlib>
#include <variant>

#include "commercial/tiktok_publish_replies.hpp"
#include "core/url.hpp"
#include "fuzz/commercial/reply_input.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto reply = fuzz::account_reply(data, size);
  const auto opened = commercial::read_tiktok_init_reply(reply);
  if (!opened) {
    if (opened.error().empty()) std::abort();
    (void)to_compact_json(Json(opened.error()));
  } else if (const auto* session = std::get_if<commercial::TikTokUploadSession>(&*opened)) {
    // The clip only ever goes to an https address, and only after a success.
    const auto url = parse_url(session->upload_url);
    if (!reply.ok() || !url || url->scheme != "https") std::abort();
  } else if (reply.status != 409) {
    std::abort();
  }

  const auto status = parse_json(reply.body);
  if (!status) return 0;
  const auto outcome = commercial::tiktok_publish_outcome(*status, "pub-1", "job-1");
  if (!outcome) return 0;
  if (!outcome->is_object() || (*outcome)["publish_id"] != "pub-1" || (*outcome)["job_id"] != "job-1") std::abort();
  const Json& said = (*outcome)["status"];
  if (said == "FAILED") {
    if (!(*outcome)["fail_reason"].is_string()) std::abort();
  } else if (said != "PUBLISH_COMPLETE" && said != "SEND_TO_USER_INBOX") {
    std::abort();
  }
  (void)to_compact_json(*outcome);
  (void)to_compact_json(commercial::tiktok_reply_with_ids(*status, "pub-1", "job-1"));
  return 0;
}
