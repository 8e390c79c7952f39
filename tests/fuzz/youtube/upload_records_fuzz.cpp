// The YouTube upload records after decryption: loaded from the protected file, and written and
// read back unchanged.
#include <cstdlib>

#include "fuzz/protected_record.hpp"
#include "youtube/upload_store.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::store_protected(youtube::kStoreFileName, fuzz::as_text(data, size));
  const auto store = youtube::load_upload_store(fuzz::protected_folder());
  if (store) {
    const auto again = youtube::store_from_json_text(youtube::store_json_text(*store));
    if (!again || *again != *store) std::abort();
  } else if (store.error().empty()) {
    std::abort();
  }
  return 0;
}
