#pragma once
// Where someone speaks: voice activity from a source's sound, told apart from music, hum, hiss
// and a steady noise by its energy and its spectrum. A voice puts its energy in the speech band
// (300-3400 Hz), changes sign far less often than hiss, and ripples from syllable to syllable and
// with its pitch within a tenth of a second; held notes and steady noise do not.
#include <vector>

#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

// A frame whose sound could be a voice (its level aside).
bool voice_like(const FrameSound& sound);

// Per second of the track, whether someone speaks in it: sound above the pause level in a good
// share of its frames, swinging in level from syllable to syllable, and (where the track carries
// its frame sounds) most of it voice-like; or, next to such speech, a second as voice-like that
// swings less (a voice over a music bed, which fills its pauses).
std::vector<bool> speech_seconds(const LoudnessTrack& track);

// Per frame of the track: sound above the pause level that could be a voice (every sounding frame
// when the track carries no frame sounds).
std::vector<bool> voiced_frames(const LoudnessTrack& track);

}  // namespace tarvoni::worker
