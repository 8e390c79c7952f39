#pragma once
// How much of a result's metadata.json the host and the worker read: a real one is far smaller,
// and a larger file (or a FIFO or device in its place) is refused, not read.
#include <cstdint>

namespace tarvoni::app {

inline constexpr std::uint64_t kMaxMetadataBytes = 32ull * 1024 * 1024;

}  // namespace tarvoni::app
