#pragma once
// How closely a face's mouth motion rises and falls with the sound. Where one voice speaks at a
// time, the speaker's mouth moves while the voice sounds and rests in its pauses; a listener's
// head that sways, nods or rolls changes the mouth's picture at its own pace, whatever is heard.
// The face follower reads it beside the mouth motion to tell speech from sway
// (worker/media/framing.hpp).
#include <optional>
#include <vector>

#include "worker/media/face_detection.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

// The sound's level (dB) over the step that leads to each face sample taken `per_second` times a
// second (its time in source seconds), as its mouth motion is measured from the sample before.
// A sample shows the frame nearest its step (ffmpeg's fps filter), up to half a step after its
// time, so its step is the one that ends half a step after it. The level of silence is kSilenceDb.
std::vector<double> sound_at_samples(const LoudnessTrack& track, const std::vector<FaceSample>& samples,
                                     double per_second);

// The level under which the sound of `levels` (dB, one a sample) counts as a pause: 20 dB under
// its loud level (its 90th percentile), and never under -60 dB.
double quiet_level(const std::vector<double>& levels);

// How closely `mouth` follows `sound` (the same samples; mouth motion in grey levels, the sound's
// level in dB held at `floor` from below): their correlation, -1..1. Nothing when the sound does
// not rise and fall over these samples (by at least kSoundSwing dB), or when the mouth never moves.
std::optional<double> sound_sync(const std::vector<double>& mouth, const std::vector<double>& sound, double floor);

// The least rise and fall of the sound that tells anything (dB).
inline constexpr double kSoundSwing = 8.0;

}  // namespace tarvoni::worker
