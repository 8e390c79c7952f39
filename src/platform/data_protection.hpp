#pragma once
// Data protection for the current user: AES-256-GCM under a per-user 256-bit key that is created
// on first use in a 0600 file of the user's private configuration folder
// ($XDG_CONFIG_HOME/com.obrelu.zedodavivir/), never beside the protected files.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual Result<std::string> protect(std::string_view plain) = 0;
  // A blob made under another key, or damaged, fails with a message that says so:
  //   "The data was protected for another user or key and cannot be unprotected here."
  //   "The protected data is damaged: its integrity check failed."
  //   "The protected data is damaged or is not protected data."  (too short, wrong header)
  // unprotect never creates the key: without one, the "another user or key" message.
  virtual Result<std::string> unprotect(std::string_view blob) = 0;
};

// The current user's protection. The key file lives in `key_folder` (default: the private
// configuration folder above).
std::unique_ptr<DataProtection> user_data_protection();
std::unique_ptr<DataProtection> user_data_protection(const std::filesystem::path& key_folder);

}  // namespace tarvoni::platform
