/*
 * Finds the files of the running installation and decides, by size and SHA-256, which components
 * of a release differ from them. A component path passes the manifest's path rule before it is
 * joined to the root, and content goes through one streaming hash, which also serves the check of
 * a single file against an expected digest. The functions share no state and only read the disk.
 */
#include "updates/installed_components.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "core/hashing.hpp"
#include "core/os_error.hpp"

namespace tarvoni::updates {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

Result<std::filesystem::path> install_root() {
  std::error_code error;
  // On Linux this link names the running executable, so the result does not depend on the working
  // directory.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("Lokasi aplikasi tidak ditemukan: " + os_error_text(error.value()));
  if (!program.has_parent_path()) return fail("Folder instalasi aplikasi tidak ditemukan.");
  return program.parent_path();
}

Result<std::filesystem::path> installed_component_path(const std::filesystem::path& root, std::string_view path) {
  // Only names on the allow-list pass, in normalised form, so the joined path cannot climb out of
  // root.
  const std::string normalised = TRY(validate_component_path(path));
  return root / normalised;
}

Result<FileDigest> hash_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("File gagal dibaca: " + os_error_text(errno));
  Sha256 sha;
  FileDigest digest;
  std::string block(1'048'576, '\0');
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count:
    // a file of 1,500,000 bytes gives 1,048,576, then 451,424. So gcount decides whether there is
    // data to hash.
    if (got == 0) break;
    sha.update(std::string_view(block.data(), got));
    digest.size += got;
  }
  if (in.bad()) return fail("File gagal dibaca: " + os_error_text(errno));
  digest.sha256 = sha.finish_hex();
  return digest;
}

Status verify_component_file(const std::filesystem::path& file, std::string_view sha256, std::uint64_t size) {
  const std::string expected = lower(sha256);
  if (expected.size() != 64 ||
      !std::ranges::all_of(expected, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return fail("Checksum update tidak valid.");
  const FileDigest digest = TRY(hash_file(file));
  if (digest.size != size) return fail("Verification Failed: ukuran komponen tidak cocok.");
  if (digest.sha256 != expected) return fail("Verification Failed: SHA-256 komponen tidak cocok.");
  return {};
}

Result<std::vector<UpdateFile>> changed_components(const std::vector<UpdateFile>& files,
                                                   const std::filesystem::path& root) {
  std::vector<UpdateFile> changed;
  for (const UpdateFile& file : files) {
    const std::filesystem::path installed = TRY(installed_component_path(root, file.path));
    // exists returns false on an error too, so a file that cannot be examined is listed as
    // changed. One that exists but cannot be hashed ends the whole comparison with an error.
    std::error_code error;
    if (!std::filesystem::exists(installed, error)) {
      changed.push_back(file);
      continue;
    }
    const FileDigest digest = TRY(hash_file(installed));
    if (digest.size != file.size || digest.sha256 != lower(file.sha256)) changed.push_back(file);
  }
  return changed;
}

}  // namespace tarvoni::updates
