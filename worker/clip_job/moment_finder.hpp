#pragma once
// The moments of a source worth a clip: stretches with speech, a loud reaction or a face on
// screen, each clip starting where its moment starts and ending where it ends, within the range
// a clip's length may take. Silence and quiet background sound are never made into a clip, so a
// source may give fewer clips than asked for.
#include <vector>

#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

// What each second of the source holds.
struct SecondTraits {
  bool speech = false;  // sound that comes and goes in words and pauses
  bool loud = false;    // clearly louder than the source's speech (applause, laughter, a shout)
  bool face = false;    // a face on screen
  bool interesting() const { return speech || loud || face; }
};

// The traits of every second: `faces` is the face presence per second (0..1, may be shorter).
std::vector<SecondTraits> second_traits(const LoudnessTrack& track, const std::vector<double>& faces);

struct MomentLimits {
  int count = 5;          // at most this many moments
  double shortest = 1;    // a clip's length range
  double longest = 60;
  double bridge = 2;      // quiet gaps up to this long inside a moment do not end it
};

// Up to `limits.count` moments that do not overlap, best first. A moment's clip starts at its
// first interesting second and ends at its last, lengthened to `shortest` or cut to `longest`; a
// stretch longer than `longest` gives its loudest windows of that length. `peak`, `mean_db` and
// `score` come from the choice levels (loudness raised for speech and faces).
std::vector<Moment> find_moments(const LoudnessTrack& track, const std::vector<double>& faces, double source_seconds,
                                 const MomentLimits& limits);

}  // namespace tarvoni::worker
