#pragma once
#include <string>

namespace tarvoni {

// Cryptographically random bytes (OpenSSL).
std::string random_bytes(std::size_t count);

// A new version-4 UUID, hyphenated lower-case form (36 characters).
std::string new_uuid_v4();
// 32 lower-case hexadecimal digits of a new version-4 UUID (no hyphens).
std::string new_uuid_v4_simple();

}  // namespace tarvoni
