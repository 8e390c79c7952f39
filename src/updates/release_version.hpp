#pragma once
// Release versions: three dot-separated unsigned 64-bit numbers, compared part by part.
#include <compare>
#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::updates {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const ReleaseVersion&) const = default;
};

// "Versi update harus memakai format major.minor.patch." for anything but three parts,
// "Versi update tidak valid." for a part that is not a decimal number fitting 64 bits (a leading
// "+" is accepted, leading zeros are read away). Suffixes such as "-beta" are not versions.
Result<ReleaseVersion> parse_release_version(std::string_view text);

}  // namespace tarvoni::updates
