#pragma once
// What the updater needs to know of the running program, gathered once per command so that the
// tests can hand in their own: the trust anchor, the running version, the installation and the
// local data folder.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "updates/trust_anchor.hpp"

namespace tarvoni::updates {

struct UpdateEnvironment {
  UpdateTrust trust;
  std::string running_version;
  // The value of ZEDODAVIVIR_UPDATE_METADATA_URL when set.
  std::optional<std::string> metadata_override;
  Result<std::filesystem::path> install_root = fail("Folder instalasi aplikasi tidak ditemukan.");
  Result<std::filesystem::path> data_dir = fail("Folder data aplikasi tidak ditemukan.");
  // "update-download-progress" to every window; a failure is ignored.
  std::function<void(const OrderedJson&)> emit_progress = [](const OrderedJson&) {};
  // The waits between download attempts (tests pass a recording stand-in).
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The running program's environment: the built-in anchor, its version, its folder, the local
// data folder and the metadata-address variable.
UpdateEnvironment program_update_environment();

// The running program's version, "major.minor.patch".
std::string program_version();

}  // namespace tarvoni::updates
