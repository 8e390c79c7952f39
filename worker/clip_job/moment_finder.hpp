#pragma once
// The moments of a source worth a clip: passages of speech (with a loud reaction inside one or
// right after it), each clip cut from a little before its first word to a little after its last,
// within the range a clip's length may take. Silence, background sound, music without speech, however
// loud, and a face on screen without speech never make or lead a clip, so a source may give fewer
// clips than asked for. Clips are ranked by how much is said in them, not by how loud they are.
#include <cstddef>
#include <functional>
#include <vector>

#include "core/result.hpp"

#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

// What each second of the source holds.
struct SecondTraits {
  bool speech = false;  // someone speaking (worker/media/voice_activity.hpp)
  bool loud = false;    // clearly louder than the source's speech (applause, laughter, a shout)
  bool face = false;    // a face on screen: it raises a moment's score, it makes none by itself
  // A loud second inside speech or within kReactionReach seconds after it: a reaction to what was
  // said. Loud sound away from speech (music, a noise) is no reaction.
  bool reaction = false;
  bool interesting() const { return speech || reaction; }
};

// The traits of every second: `faces` is the face presence per second (0..1, may be shorter).
std::vector<SecondTraits> second_traits(const LoudnessTrack& track, const std::vector<double>& faces);

// How long after the last second of speech a loud second still counts as a reaction to it.
inline constexpr int kReactionReach = 2;

// The pause kept before a clip's first sound and after its last one, in seconds.
inline constexpr double kLeadIn = 0.3;
inline constexpr double kTail = 0.7;
// A pause longer than this (seconds) ends a moment: what follows is another one.
inline constexpr double kLongestPause = 1.5;
// What is left of the silence between two passages joined into one clip (seconds): a natural
// pause, half of it after the one and half before the next.
inline constexpr double kJoinPause = 0.4;

struct MomentLimits {
  int count = 5;        // at most this many moments
  double shortest = 1;  // a clip's length range
  double longest = 60;
  // A moment shorter than `shortest` takes the time before it until it is long enough (a live
  // hook's clip, whose moment ends it); otherwise such a moment is padded with up to
  // kLongestLeadIn and kLongestTail of its own pauses, and where that is not enough it is joined
  // with the passages after it (or before it, at the end of the source) in source order, each
  // silence between them cut to kJoinPause, as long as the clip stays within `longest`; it is left
  // out when even that is not enough.
  bool lengthen_before = false;
};

// Up to `limits.count` moments that do not overlap, best first. A moment is a passage of speech
// or loud reaction whose pauses are at most kLongestPause; its clip runs from kLeadIn before its
// first sound to kTail after its last (less where another sound is nearer). A passage longer than
// `longest` gives clips of whole phrases, each ending in a pause. `peak` and `mean_db` come from
// the choice levels (loudness raised for speech and faces); `boundary_confidence` is 1
// when both ends lie in pauses, 0.5 for one. They are ranked by the seconds of speech they hold,
// weighted by how much of the clip is speech; `score` is the share of the clip that is speech
// (0..100), raised a little where a face is on screen.
std::vector<Moment> find_moments(const LoudnessTrack& track, const std::vector<double>& faces, double source_seconds,
                                 const MomentLimits& limits);

// Searches the source's pictures for faces in the given seconds (ascending) and answers the face
// presence per second (0..1) of the source so far: a second never searched reads as no face, and
// a second searched keeps its presence in later answers (and is not searched again).
using FaceSearch = std::function<Result<std::vector<double>>(const std::vector<std::size_t>& seconds)>;

// The moments find_moments gives with the faces of every second, with faces searched only where
// they can change the choice. A face raises a clip's worth by at most 5 % (and its level by at
// most 3 dB), so a clip's worth lies between its worth without faces and its worth with a face
// in every second: clips are taken in the order of the most they can be worth, and the seconds
// of the first ones whose worth is not known yet are searched, as many clips' at a time as are
// asked for (one search, one run of ffmpeg), until the best still to take is known to be best.
// Only the clips that can still fit beside those chosen are searched.
Result<std::vector<Moment>> find_moments_searching(const LoudnessTrack& track, double source_seconds,
                                                   const MomentLimits& limits, const FaceSearch& search);

}  // namespace tarvoni::worker
