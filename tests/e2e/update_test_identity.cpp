// Linked into the end-to-end update test's programs in place of the program's own version and
// update trust anchor (each lives alone in its file, so the linker takes this one instead): the
// fake release host on 127.0.0.1, the test key, and the fake's certificate named by
// TARVONI_UPDATE_TEST_CA_FILE.
#include <cstdlib>
#include <string_view>

#include "app/program_version.hpp"
#include "updates/trust_anchor.hpp"

namespace tarvoni::app {

std::string_view program_version() { return TARVONI_TEST_VERSION; }

}  // namespace tarvoni::app

namespace tarvoni::updates {

UpdateTrust built_in_update_trust() {
  UpdateTrust trust{.host = "127.0.0.1", .public_key_b64 = "PJ0BoGA26fB6G0HWGCNgni6GZyx22A0unUGdeEjLzi0="};
  if (const char* ca = std::getenv("TARVONI_UPDATE_TEST_CA_FILE"); ca && *ca) trust.ca_file = ca;
  return trust;
}

}  // namespace tarvoni::updates
