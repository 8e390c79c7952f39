#include "worker/clip_job/moment_finder.hpp"

#include <algorithm>
#include <cmath>

namespace tarvoni::worker {

namespace {

// How much (dB, standard deviation) the level of sounding frames swings where someone speaks.
constexpr double kSpeechSwingDb = 4.0;
// A stretch shorter than this (seconds) is a blip, not a moment.
constexpr std::size_t kShortestStretch = 2;
// Sound under this level (dB) is never a loud reaction.
constexpr double kQuietDb = -30.0;

double power_of(double db) { return std::pow(10.0, db / 10.0); }
double db_of(double power) { return power > 0 ? std::max(10.0 * std::log10(power), kSilenceDb) : kSilenceDb; }
double score_of(double db) { return std::clamp((db + 60.0) / 60.0 * 100.0, 0.0, 100.0); }

double median(std::vector<double> values) {
  if (values.empty()) return kSilenceDb;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// A clip's peak, mean level and score over [start, end) of the per-second choice levels.
Moment measured(double start, double end, const std::vector<double>& levels) {
  Moment moment;
  moment.start = start;
  moment.end = end;
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(start)));
  const auto last = static_cast<std::size_t>(std::max(0.0, std::ceil(end - 1e-6)));
  double power = 0;
  std::size_t loudest = first;
  for (std::size_t s = first; s < last; ++s) {
    const double level = s < levels.size() ? levels[s] : kSilenceDb;
    power += power_of(level);
    if (s < levels.size() && (loudest >= levels.size() || level > levels[loudest])) loudest = s;
  }
  moment.peak = static_cast<double>(std::min(loudest, last > 0 ? last - 1 : 0));
  moment.mean_db = db_of(last > first ? power / static_cast<double>(last - first) : 0);
  moment.score = score_of(moment.mean_db);
  return moment;
}

struct Stretch {
  std::size_t from = 0;  // first second
  std::size_t to = 0;    // one past the last second
};

}  // namespace

std::vector<SecondTraits> second_traits(const LoudnessTrack& track, const std::vector<double>& faces) {
  const auto per = static_cast<std::size_t>(std::lround(1.0 / track.frame_seconds));
  const std::vector<double> seconds = track.per_second();
  const double threshold = track.pause_threshold();
  std::vector<SecondTraits> traits(std::max(seconds.size(), faces.size()));
  // Speech: within a second, sound is on for a good share of the frames and swings in level
  // from syllable to syllable; a steady sound (a tone, a hum, music held at one level) does not.
  for (std::size_t s = 0; s < seconds.size(); ++s) {
    const std::size_t from = s * per;
    const std::size_t to = std::min(track.levels.size(), (s + 1) * per);
    std::size_t on = 0;
    double sum = 0, squares = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (track.levels[i] < threshold) continue;
      ++on;
      sum += track.levels[i];
      squares += track.levels[i] * track.levels[i];
    }
    const double share = to > from ? static_cast<double>(on) / static_cast<double>(to - from) : 0;
    const double mean = on ? sum / static_cast<double>(on) : 0;
    const double spread = on ? std::sqrt(std::max(0.0, squares / static_cast<double>(on) - mean * mean)) : 0;
    traits[s].speech = share >= 0.3 && spread >= kSpeechSwingDb;
  }
  std::vector<double> speech_levels;
  for (std::size_t s = 0; s < seconds.size(); ++s)
    if (traits[s].speech) speech_levels.push_back(seconds[s]);
  // Loud: well above the usual level of speech, or without speech above the source's usual level;
  // never a sound that is quiet in itself.
  const double usual = speech_levels.empty() ? std::max(median(seconds), threshold) + 6.0 : median(speech_levels) + 4.0;
  const double loud_from = std::max(usual, kQuietDb);
  for (std::size_t s = 0; s < seconds.size(); ++s) traits[s].loud = seconds[s] >= loud_from;
  for (std::size_t s = 0; s < faces.size(); ++s) traits[s].face = faces[s] > 0;
  return traits;
}

std::vector<Moment> find_moments(const LoudnessTrack& track, const std::vector<double>& faces, double source_seconds,
                                 const MomentLimits& limits) {
  if (limits.count <= 0 || source_seconds <= 0) return {};
  const std::vector<SecondTraits> traits = second_traits(track, faces);
  const std::vector<double> levels = choice_levels(track, faces);
  const auto seconds = std::min(traits.size(), static_cast<std::size_t>(std::ceil(source_seconds - 1e-6)));
  const double shortest = std::min(limits.shortest, source_seconds);
  const double longest = std::max(shortest, std::min(limits.longest, source_seconds));

  // Stretches of interesting seconds, joined across short quiet gaps.
  std::vector<Stretch> stretches;
  const auto bridge = static_cast<std::size_t>(std::max(0.0, std::round(limits.bridge)));
  for (std::size_t s = 0; s < seconds; ++s) {
    if (!traits[s].interesting()) continue;
    if (!stretches.empty() && s - stretches.back().to <= bridge) stretches.back().to = s + 1;
    else stretches.push_back({s, s + 1});
  }
  std::erase_if(stretches, [](const Stretch& stretch) { return stretch.to - stretch.from < kShortestStretch; });

  // Candidate clips: one per stretch, or the loudest windows of a stretch longer than a clip.
  std::vector<Moment> candidates;
  for (const auto& stretch : stretches) {
    const double from = static_cast<double>(stretch.from);
    const double length = std::min(static_cast<double>(stretch.to), source_seconds) - from;
    if (length <= longest + 1e-6) {
      const double clip = std::clamp(length, shortest, longest);
      const double start = std::max(0.0, std::min(from, source_seconds - clip));
      candidates.push_back(measured(start, start + clip, levels));
      continue;
    }
    const std::vector<double> inside(levels.begin() + static_cast<std::ptrdiff_t>(stretch.from),
                                     levels.begin() + static_cast<std::ptrdiff_t>(std::min(stretch.to, levels.size())));
    for (const Moment& window : choose_loudest_windows(inside, length, longest, limits.count))
      candidates.push_back(measured(from + window.start, from + window.end, levels));
  }

  // The best first; one that runs into a chosen clip ends where that clip starts when it can
  // keep its shortest length, and is left out otherwise.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Moment& a, const Moment& b) { return a.mean_db > b.mean_db; });
  std::vector<Moment> chosen;
  for (const Moment& candidate : candidates) {
    if (static_cast<int>(chosen.size()) >= limits.count) break;
    double end = candidate.end;
    bool fits = true;
    for (const Moment& other : chosen) {
      if (candidate.start >= other.end - 1e-6 || end <= other.start + 1e-6) continue;
      if (candidate.start < other.start && other.start - candidate.start >= shortest - 1e-6) end = other.start;
      else fits = false;
    }
    if (!fits) continue;
    chosen.push_back(end == candidate.end ? candidate : measured(candidate.start, end, levels));
  }
  return chosen;
}

}  // namespace tarvoni::worker
