/*
 * Compares two series taken at the same face samples, mouth motion and sound level.
 * sound_at_samples() makes the sound series, quiet_level() derives from it the floor that flattens
 * pauses, and sound_sync() correlates the two above that floor, or answers nothing when either
 * series is too flat or too short to judge.
 */
#include "worker/media/sound_sync.hpp"

#include <algorithm>
#include <cmath>

namespace tarvoni::worker {

namespace {

// Fewer samples than this tell nothing of how two series go together.
constexpr std::size_t kFewestSyncSamples = 6;
// A mouth whose motion spreads by less than this (grey levels) does not move at all.
constexpr double kStillMouthSpread = 0.05;

}  // namespace

std::vector<double> sound_at_samples(const LoudnessTrack& track, const std::vector<FaceSample>& samples,
                                     double per_second) {
  // At 5 samples a second half is 0.1, so a sample at 2.0 s covers 1.9 to 2.1 s.
  const double half = per_second > 0 ? 0.5 / per_second : 0;
  std::vector<double> levels;
  levels.reserve(samples.size());
  for (const FaceSample& sample : samples)
    levels.push_back(track.level_between(std::max(0.0, sample.time - half), sample.time + half));
  return levels;
}

double quiet_level(const std::vector<double>& levels) {
  if (levels.empty()) return -60.0;
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  // Of 20 levels this takes the sorted index 18. If that is -18 dB the floor is -38; if it is -50,
  // the floor stops at -60.
  return std::max(-60.0, sorted[sorted.size() * 9 / 10] - 20.0);
}

std::optional<double> sound_sync(const std::vector<double>& mouth, const std::vector<double>& sound, double floor) {
  const std::size_t n = std::min(mouth.size(), sound.size());
  if (n < kFewestSyncSamples) return std::nullopt;
  double sound_low = 1e18;
  double sound_high = -1e18;
  double mouth_mean = 0;
  double sound_mean = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Noise below the floor must not count as rise and fall, so the level is raised here and again
    // in the second loop, which has to match the mean.
    const double level = std::max(sound[i], floor);
    sound_low = std::min(sound_low, level);
    sound_high = std::max(sound_high, level);
    mouth_mean += mouth[i];
    sound_mean += level;
  }
  if (sound_high - sound_low < kSoundSwing) return std::nullopt;
  mouth_mean /= static_cast<double>(n);
  sound_mean /= static_cast<double>(n);
  double both = 0;
  double mouth_power = 0;
  double sound_power = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double m = mouth[i] - mouth_mean;
    const double s = std::max(sound[i], floor) - sound_mean;
    both += m * s;
    mouth_power += m * m;
    sound_power += s * s;
  }
  // The first test is the mouth's standard deviation. Both tests also keep the division below from
  // having a zero divisor.
  if (std::sqrt(mouth_power / static_cast<double>(n)) < kStillMouthSpread || sound_power <= 0) return std::nullopt;
  return both / std::sqrt(mouth_power * sound_power);
}

}  // namespace tarvoni::worker
