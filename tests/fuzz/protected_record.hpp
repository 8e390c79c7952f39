#pragma once
// The harnesses of protected records store the input as the plain bytes of a real protected file
// (under the current user's key, in a private home), so the program's own loader decrypts and
// reads it.
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/folders.hpp"
#include "app/secure_storage.hpp"
#include "fuzz/fuzz_input.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::fuzz {

// The application data folder of the private home, created.
inline const std::filesystem::path& protected_folder() {
  static const std::filesystem::path folder = [] {
    (void)private_home();
    auto dir = app::app_data_dir();
    if (!dir) std::abort();
    return *dir;
  }();
  return folder;
}

inline void store_protected(std::string_view file_name, std::string_view plain) {
  const auto folder = protected_folder();
  const auto encoded = app::run_secure_storage(app::PROTECT_SCRIPT, plain);
  if (!encoded) std::abort();
  if (!platform::write_file_atomic(folder / std::filesystem::path(std::string(file_name)), *encoded)) std::abort();
}

}  // namespace tarvoni::fuzz
