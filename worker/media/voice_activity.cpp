#include "worker/media/voice_activity.hpp"

#include <algorithm>
#include <cmath>

namespace tarvoni::worker {

namespace {

// How much (dB, standard deviation) the level of sounding frames swings where someone speaks.
constexpr double kSpeechSwingDb = 4.0;
// The share of a second's frames that must sound (and sound like a voice) for speech.
constexpr double kSpokenShare = 0.3;
// A voice keeps at least this much of its energy in the speech band (a low male voice puts much
// of it under 300 Hz: about -5 dB in the band).
constexpr double kLeastSpeechBandDb = -12.0;
// Hiss and broadband noise cross zero on a good share of samples; voiced speech rarely does and
// fricatives stay under this.
constexpr double kMostZeroCrossings = 0.35;
// The ripple of syllables and pitch within a tenth of a second: speech about 10 dB, held music
// and steady noise 2-4 dB, a real voice recorded with its room 3-20 dB (about 10 most often).
constexpr double kLeastRippleDb = 6.0;

}  // namespace

bool voice_like(const FrameSound& sound) {
  return sound.speech_band_db >= kLeastSpeechBandDb && sound.zero_crossings <= kMostZeroCrossings &&
         sound.ripple_db >= kLeastRippleDb;
}

std::vector<bool> voiced_frames(const LoudnessTrack& track) {
  const double threshold = track.pause_threshold();
  std::vector<bool> voiced(track.levels.size(), false);
  for (std::size_t i = 0; i < voiced.size(); ++i)
    voiced[i] = track.levels[i] >= threshold &&
                (track.sounds.empty() || (i < track.sounds.size() && voice_like(track.sounds[i])));
  return voiced;
}

std::vector<bool> speech_seconds(const LoudnessTrack& track) {
  const auto per = static_cast<std::size_t>(std::lround(1.0 / track.frame_seconds));
  const double threshold = track.pause_threshold();
  const std::vector<bool> voiced = voiced_frames(track);
  std::vector<bool> speech((track.levels.size() + per - 1) / per, false);
  std::vector<bool> voice_dense(speech.size(), false);
  for (std::size_t s = 0; s < speech.size(); ++s) {
    const std::size_t from = s * per;
    const std::size_t to = std::min(track.levels.size(), (s + 1) * per);
    std::size_t on = 0, like = 0;
    double sum = 0, squares = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (track.levels[i] < threshold) continue;
      ++on;
      like += voiced[i];
      sum += track.levels[i];
      squares += track.levels[i] * track.levels[i];
    }
    const auto frames = static_cast<double>(to - from);
    const double mean = on ? sum / static_cast<double>(on) : 0;
    const double spread = on ? std::sqrt(std::max(0.0, squares / static_cast<double>(on) - mean * mean)) : 0;
    const bool voice_like_share = to > from && static_cast<double>(like) / frames >= kSpokenShare;
    voice_dense[s] = voice_like_share && !track.sounds.empty();
    speech[s] = voice_like_share && static_cast<double>(on) / frames >= kSpokenShare && spread >= kSpeechSwingDb;
  }
  // Music under a voice fills its pauses, so its level swings less: a second as dense with
  // voice-like frames goes on the speech beside it (music alone is seldom voice-like in a third of
  // a second's frames; without the frame sounds every sounding frame would count, so not then).
  for (std::size_t s = 1; s < speech.size(); ++s) speech[s] = speech[s] || (voice_dense[s] && speech[s - 1]);
  for (std::size_t s = speech.size(); s-- > 1;) speech[s - 1] = speech[s - 1] || (voice_dense[s - 1] && speech[s]);
  return speech;
}

}  // namespace tarvoni::worker
