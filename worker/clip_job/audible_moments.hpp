#pragma once
// Whether a chosen clip or highlight segment can be heard: one whose sound stays below
// kAudibleDb all through (room tone, a faint music bed under a trailer) would only be blown up
// into hiss by the loudness evening-out, so it is left out, whatever chose it.
#include <vector>

#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

// A clip whose every second stays under this sound level (dB) is not worth hearing.
inline constexpr double kAudibleDb = -45.0;

// The loudest second of [start, end) of the track (the mean power of its frames, a second at a
// time); the whole range when it is shorter than a second. kSilenceDb outside the track.
double loudest_second_db(const LoudnessTrack& track, double start, double end);

// True when the sound of [start, end) stays below kAudibleDb all through.
bool stays_inaudible(const LoudnessTrack& track, double start, double end);

// The moments that can be heard, in their order.
std::vector<Moment> audible_moments(const std::vector<Moment>& moments, const LoudnessTrack& track);

// Moves each moment's start past the inaudible sound it opens with, and its end before the
// inaudible sound it closes with, keeping `lead` seconds of it before the first audible frame and
// `tail` after the last, and the moment at least `shortest` long (a moment heard nowhere is left
// as it is: audible_moments drops it).
void trim_inaudible_edges(std::vector<Moment>& moments, const LoudnessTrack& track, double lead, double tail,
                          double shortest);

}  // namespace tarvoni::worker
