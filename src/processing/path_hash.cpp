/*
 * Collects typed values as bytes and hashes them in one go. The order and form of the feeding
 * calls are part of the key, so changing either gives new hashes, and cached files are no longer
 * found under their old names.
 */
#include "processing/path_hash.hpp"

#include <bit>
#include <cstdio>

#include "core/hashing.hpp"

namespace tarvoni::processing {

void KeyStream::u64(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void KeyStream::byte(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }

void KeyStream::f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }

void KeyStream::text(std::string_view value) {
  bytes_.append(value);
  // 0xFF never occurs in UTF-8, so "ab", "c" and "a", "bc" give different streams.
  byte(0xFF);
}

void KeyStream::optional_text(const std::optional<std::string>& value) {
  if (!value) {
    u64(0);
    return;
  }
  u64(1);
  text(*value);
}

void KeyStream::path(const std::filesystem::path& value) {
  const std::string& raw = value.native();
  std::uint64_t counter = 0;
  auto feed = [&](std::size_t start, std::size_t end) {
    if (end <= start) return;
    bytes_.append(raw, start, end - start);
    // Separators are not fed, so the counter tells "/ab/c" from "/a/bc": for the latter it goes
    // from 0 to 0x4000000000000000 to 0x9000000000000000.
    counter = std::rotr(counter + (end - start), 2);
  };
  std::size_t component_start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '/') continue;
    feed(component_start, i);
    component_start = i + 1;
    // "." directly after a separator names no component of its own.
    const std::string_view tail = std::string_view(raw).substr(component_start);
    // For "/a/./b" this steps over the dot, and the next separator then closes an empty component.
    if (tail == "." || tail.starts_with("./")) component_start += 1;
  }
  feed(component_start, raw.size());
  u64(counter);
}

std::uint64_t KeyStream::hash() const { return siphash13(0, 0, bytes_); }

std::string KeyStream::hash_hex() const { return hex_without_leading_zeros(hash()); }

std::string hex_without_leading_zeros(std::uint64_t value) {
  // Sixteen digits at most plus the terminating zero.
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace tarvoni::processing
