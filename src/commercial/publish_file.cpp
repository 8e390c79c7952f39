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
  for (const unsigned char byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

Result<std::string> file_sha256_lower(const std::filesystem::path& file, std::string_view open_failure,
                                      std::string_view read_failure) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(std::string(open_failure));
  Sha256 hash;
  std::vector<char> buffer(kHashReadSize);
  while (true) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got > 0) hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (in.eof()) break;
    if (!in) return fail(std::string(read_failure));
  }
  const auto digest = hash.finish();
  return to_hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

bool has_mp4_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  return dot != std::string::npos && ascii_lower(std::string_view(name).substr(dot + 1)) == "mp4";
}

}  // namespace tarvoni::commercial
