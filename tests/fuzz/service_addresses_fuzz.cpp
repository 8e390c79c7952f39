// The addresses the host checks before it sends anything to them: the account service's address
// (a setting), a YouTube upload session's address (from the account service), the update
// metadata, signature and component addresses, and the AI service's base address (from the user).
#include <cstdlib>
#include <string>

#include "app/ai_config.hpp"
#include "commercial/identity_config.hpp"
#include "fuzz/fuzz_input.hpp"
#include "updates/manifest_fetch.hpp"
#include "updates/release_manifest.hpp"
#include "updates/trust_anchor.hpp"
#include "youtube/upload_session.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::as_text(data, size));

  commercial::IdentityConfig identity{text, std::string(commercial::kClientId), std::string(commercial::kRedirectUri),
                                      true};
  (void)commercial::check_identity_config(identity);

  if (const auto session = youtube::check_session_address(text); session && *session != text) std::abort();

  const auto trust = updates::built_in_update_trust();
  (void)updates::check_update_url(text, "Update metadata", trust.host);
  (void)updates::check_component_url(text, "1.2.3", "bin/worker", trust.host);
  if (const auto metadata = updates::metadata_url(trust, text)) (void)updates::signature_url(*metadata, trust);

  app::AiConfig config{text, "key", true, false};
  (void)app::validate_ai_config(config);
  return 0;
}
