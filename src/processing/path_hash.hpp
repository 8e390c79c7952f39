#pragma once
// Content-derived keys: values fed into one byte stream that is hashed with SipHash-1-3 under the
// all-zero key and written as lower-case hexadecimal without leading zeros. The feeding rules
// keep keys stable across runs of the program (thumbnail names, the highlight reel's resume key).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvoni::processing {

class KeyStream {
 public:
  // 8 bytes little-endian.
  void u64(std::uint64_t value);
  void byte(std::uint8_t value);
  void f64(double value);  // the IEEE 754 bits, 8 bytes little-endian
  // A text: its UTF-8 bytes, then the byte 0xFF.
  void text(std::string_view value);
  // 8-byte 0 when absent; else 8-byte 1 and the text.
  void optional_text(const std::optional<std::string>& value);
  // A path: the bytes of every non-empty component (split at "/", a "." right after a separator
  // skipped), then a counter that adds each component's length and rotates right by 2 bits.
  void path(const std::filesystem::path& value);

  const std::string& bytes() const { return bytes_; }
  std::uint64_t hash() const;
  std::string hash_hex() const;

 private:
  std::string bytes_;
};

// Lower-case hexadecimal without leading zeros ("0" for zero).
std::string hex_without_leading_zeros(std::uint64_t value);

}  // namespace tarvoni::processing
