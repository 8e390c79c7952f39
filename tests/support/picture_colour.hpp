#pragma once
// The colour of a small square of a video's picture, for tests that render coloured streams.
#include <array>
#include <filesystem>
#include <string>

namespace tarvoni::testing {

// The average colour (r, g, b) of a 16-pixel square of `clip`'s picture at `seconds`, its centre
// given in fractions of the frame; {-1, -1, -1} when ffmpeg cannot read it.
std::array<int, 3> colour_at(const std::filesystem::path& clip, double seconds, double x, double y);

// "rgb <r> <g> <b>", for a failure's message.
std::string rgb_text(const std::array<int, 3>& colour);

inline bool reddish(const std::array<int, 3>& c) { return c[0] > 180 && c[1] < 80 && c[2] < 80; }
inline bool bluish(const std::array<int, 3>& c) { return c[2] > 180 && c[0] < 80 && c[1] < 80; }

}  // namespace tarvoni::testing
