// The stored TikTok Live session after decryption: its status and the manager command built from
// its cookies.
#include "fuzz/protected_record.hpp"
#include "tiktok/tiktok_live_session.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  fuzz::store_protected(tiktok::kSessionFileName, text);
  (void)to_compact_json(tiktok::load_tiktok_live_session());
  (void)to_compact_json(tiktok::build_set_tiktok_session_command());
  if (const auto value = parse_json(text)) {
    if (const auto store = tiktok::store_from_json(*value)) {
      // Written and read back, the record is the same.
      const auto again = tiktok::store_from_json(Json::parse(to_compact_json(tiktok::store_to_json(*store))));
      if (!again || again->cookies.size() != store->cookies.size() || again->saved_at != store->saved_at) std::abort();
    }
  }
  return 0;
}
