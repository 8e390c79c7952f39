/*
 * Computes SHA-256 digests block by block and recognises mp4 file names. file_sha256_lower only
 * supplies a file reader; sha256_of_reads owns the loop, so other sources can share it.
 */
#include "commercial/publish_file.hpp"

#include <fstream>
#include <vector>

#include "core/hashing.hpp"
#include "core/utf8.hpp"

namespace tarvoni::commercial {

std::string to_hex_lower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so the shift can't give a negative index: 0xAF gives 10 and 15, "af".
  for (const unsigned char byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

Result<std::string> sha256_of_reads(const BlockReader& read, const std::function<Status()>& before_block) {
  Sha256 hash;
  std::vector<char> buffer(kHashReadSize);
  for (;;) {
    // Also runs before the last, empty read, so it can still stop a digest whose data is all read.
    if (before_block) TRY_STATUS(before_block());
    const std::size_t got = TRY(read(buffer.data(), buffer.size()));
    if (got == 0) break;
    hash.update(std::string_view(buffer.data(), got));
  }
  return hash.finish_hex();
}

Result<std::string> file_sha256_lower(const std::filesystem::path& file, std::string_view open_failure,
                                      std::string_view read_failure) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(std::string(open_failure));
  return sha256_of_reads([&](char* buffer, std::size_t size) -> Result<std::size_t> {
    if (in.eof()) return 0;
    in.read(buffer, static_cast<std::streamsize>(size));
    // A short last block sets both the fail and end flags, which is no error. 70,000 bytes arrive
    // as 65,536, then 4,464, then 0.
    if (in.bad() || (!in && !in.eof())) return fail(std::string(read_failure));
    return static_cast<std::size_t>(in.gcount());
  });
}

bool has_mp4_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  // "clip.final.MP4" passes and "clip.mp4.tmp" does not.
  return dot != std::string::npos && ascii_lower(std::string_view(name).substr(dot + 1)) == "mp4";
}

}  // namespace tarvoni::commercial
