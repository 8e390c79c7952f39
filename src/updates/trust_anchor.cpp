#include "updates/trust_anchor.hpp"

namespace tarvoni::updates {

// Nothing else lives in this file: the end-to-end update test's programs link their own anchor
// in its place (tests/e2e/update_programs).
UpdateTrust built_in_update_trust() {
  return {.host = "downloads.obrelu.id", .public_key_b64 = "cXjmPDg3rxSaDQfkxPvqbr3KJijfH3Ey1LrRRz/YRPk="};
}

}  // namespace tarvoni::updates
