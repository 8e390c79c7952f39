/*
 * Draws random bytes and shapes sixteen of them into version-4 UUIDs, as plain hex or with
 * hyphens.
 */
#include "core/random.hpp"

#include <random>

#include <openssl/rand.h>

#include "core/hashing.hpp"

namespace tarvoni {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count == 0) return out;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    // OpenSSL's generator could not seed; the kernel's generator is the same source underneath.
    std::random_device device;
    for (char& c : out) c = static_cast<char>(device() & 0xFF);
  }
  return out;
}

std::string new_uuid_v4_simple() {
  std::string bytes = random_bytes(16);
  // The low four bits stay random: 0xAB becomes 0x4B, so the 13th hex digit is 4.
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // 0xFF becomes 0xBF; the 17th digit is thus 8, 9, a or b.
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return to_hex(bytes);
}

std::string new_uuid_v4() {
  const std::string hex = new_uuid_v4_simple();
  // Groups of 8, 4, 4, 4 and 12 digits.
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20);
}

}  // namespace tarvoni
