// The stored AI service configuration after decryption: read, checked, and turned into the
// worker's form and the interface's view.
#include "app/ai_config.hpp"
#include "fuzz/protected_record.hpp"
#include "support/fake_app_handle.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::store_protected(app::kAiConfigFileName, fuzz::as_text(data, size));
  testing::FakeAppHandle handle;
  if (auto config = app::load_ai_config(handle)) {
    (void)app::ai_config_view(*config);
    (void)app::validate_ai_config(*config);
  } else if (config.error().empty()) {
    std::abort();
  }
  (void)app::get_ai_configuration(handle);
  (void)to_compact_json(app::worker_ai_config(handle));
  return 0;
}
