#pragma once
// SHA-256 (OpenSSL), SipHash-1-3 and FNV-1a.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void update(std::string_view bytes);
  std::array<unsigned char, 32> finish();  // the object cannot be updated afterwards
  std::string finish_hex();                // lower-case hexadecimal

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view bytes);
std::array<unsigned char, 32> sha256_bytes(std::string_view bytes);
// Streams the file in blocks; the message is the system's error text.
Result<std::string> sha256_file_hex(const std::filesystem::path& file);

// SipHash-1-3 with the two 64-bit keys.
std::uint64_t siphash13(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);

// 64-bit FNV-1a.
std::uint64_t fnv1a64(std::string_view bytes);
std::uint32_t fnv1a32(std::string_view bytes);

std::string to_hex(std::string_view bytes);

}  // namespace tarvoni
