#pragma once
// The installation on disk: its root (the running program's folder), the installed file of each
// component, and the comparison of a release with what is installed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "updates/release_manifest.hpp"

namespace tarvoni::updates {

// The folder of the running program's file.
Result<std::filesystem::path> install_root();

// root + the component's normalised path.
Result<std::filesystem::path> installed_component_path(const std::filesystem::path& root, std::string_view path);

struct FileDigest {
  std::string sha256;  // lower-case hexadecimal
  std::uint64_t size = 0;
};
// "File gagal dibaca: <error>".
Result<FileDigest> hash_file(const std::filesystem::path& file);

// "Checksum update tidak valid.", "Verification Failed: ukuran komponen tidak cocok.",
// "Verification Failed: SHA-256 komponen tidak cocok.", or the hash message.
Status verify_component_file(const std::filesystem::path& file, std::string_view sha256, std::uint64_t size);

// The components whose installed copy is missing or differs, in manifest order.
Result<std::vector<UpdateFile>> changed_components(const std::vector<UpdateFile>& files,
                                                   const std::filesystem::path& root);

}  // namespace tarvoni::updates
