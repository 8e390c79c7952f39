// The stored sign-in session after decryption (and a token reply, read by the same rules).
#include "commercial/backend_client.hpp"
#include "commercial/identity_session.hpp"
#include "fuzz/protected_record.hpp"
#include "support/fake_app_handle.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::store_protected(commercial::kSessionFileName, fuzz::as_text(data, size));
  testing::FakeAppHandle handle;
  const auto session = commercial::load_identity_session(handle);
  if (session && *session) {
    (void)commercial::session_is_fresh(**session, 1'700'000'000);
    // Stored again and read back, the session is the same.
    const auto again =
        commercial::session_from_record(Json::parse(to_compact_json(commercial::session_record(**session))));
    if (!again || *again != **session) std::abort();
  } else if (!session && session.error().empty()) {
    std::abort();
  }
  return 0;
}
