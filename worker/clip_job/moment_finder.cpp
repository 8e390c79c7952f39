#include "worker/clip_job/moment_finder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "worker/media/voice_activity.hpp"

namespace tarvoni::worker {

namespace {

// A passage shorter than this (frames of sound, first to last) is a blip, not a moment.
constexpr std::size_t kShortestPassageFrames = 20;
// A pause of at least this many frames ends a phrase: where a long passage may be cut.
constexpr std::size_t kPhrasePauseFrames = 3;
// Sound under this level (dB) is never a loud reaction.
constexpr double kQuietDb = -30.0;
// Without speech, a loud reaction stands this far (dB) above the quiet floor of the source.
constexpr double kLoudOverFloorDb = 20.0;

double moment_power(double db) { return std::pow(10.0, db / 10.0); }
double moment_db(double power) { return power > 0 ? std::max(10.0 * std::log10(power), kSilenceDb) : kSilenceDb; }
double moment_score(double db) { return std::clamp((db + 60.0) / 60.0 * 100.0, 0.0, 100.0); }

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
    power += moment_power(level);
    if (s < levels.size() && (loudest >= levels.size() || level > levels[loudest])) loudest = s;
  }
  moment.peak = static_cast<double>(std::min(loudest, last > 0 ? last - 1 : 0));
  moment.mean_db = moment_db(last > first ? power / static_cast<double>(last - first) : 0);
  moment.score = moment_score(moment.mean_db);
  return moment;
}

// Frames [first, last] from the first sound to the last one.
struct Sound {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The frames that belong to a moment: sound in a second of speech or loud reaction, and
// voice-like sound in the seconds beside one (a sentence that starts late in a second or ends
// early in one).
std::vector<bool> moment_frames(const LoudnessTrack& track, const std::vector<SecondTraits>& traits, std::size_t frames) {
  const auto per = static_cast<std::size_t>(std::lround(1.0 / track.frame_seconds));
  const double threshold = track.pause_threshold();
  const std::vector<bool> voiced = voiced_frames(track);
  auto interesting = [&](std::size_t s) { return s < traits.size() && traits[s].interesting(); };
  std::vector<bool> lively(frames, false);
  for (std::size_t i = 0; i < frames; ++i) {
    if (track.levels[i] < threshold) continue;
    const std::size_t s = i / per;
    lively[i] = interesting(s) || (((s > 0 && interesting(s - 1)) || interesting(s + 1)) && voiced[i]);
  }
  return lively;
}

// Runs of moment frames whose pauses are at most `pause` frames long.
std::vector<Sound> runs_of(const std::vector<bool>& lively, std::size_t pause) {
  std::vector<Sound> runs;
  for (std::size_t i = 0; i < lively.size(); ++i) {
    if (!lively[i]) continue;
    if (!runs.empty() && i - runs.back().last - 1 <= pause) runs.back().last = i;
    else runs.push_back({i, i});
  }
  return runs;
}

}  // namespace

std::vector<SecondTraits> second_traits(const LoudnessTrack& track, const std::vector<double>& faces) {
  const std::vector<double> seconds = track.per_second();
  const std::vector<bool> speech = speech_seconds(track);
  std::vector<SecondTraits> traits(std::max(seconds.size(), faces.size()));
  std::vector<double> speech_levels;
  for (std::size_t s = 0; s < seconds.size(); ++s) {
    traits[s].speech = s < speech.size() && speech[s];
    if (traits[s].speech) speech_levels.push_back(seconds[s]);
  }
  // Loud: well above the usual level of speech, or without speech far above the source's quiet
  // floor (music or noise that goes on is its own floor); never a sound that is quiet in itself.
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  const double floor = sorted.empty() ? kSilenceDb : sorted[sorted.size() / 10];
  const double usual = speech_levels.empty() ? floor + kLoudOverFloorDb : median(speech_levels) + 4.0;
  const double loud_from = std::max(usual, kQuietDb);
  for (std::size_t s = 0; s < seconds.size(); ++s) traits[s].loud = seconds[s] >= loud_from;
  for (std::size_t s = 0; s < faces.size(); ++s) traits[s].face = faces[s] > 0;
  return traits;
}

std::vector<Moment> find_moments(const LoudnessTrack& track, const std::vector<double>& faces, double source_seconds,
                                 const MomentLimits& limits) {
  if (limits.count <= 0 || source_seconds <= 0 || track.levels.empty()) return {};
  const double step = track.frame_seconds;
  const std::vector<SecondTraits> traits = second_traits(track, faces);
  const std::vector<double> levels = choice_levels(track, faces);
  const double threshold = track.pause_threshold();
  const std::size_t frames =
      std::min(track.levels.size(), static_cast<std::size_t>(std::ceil(source_seconds / step - 1e-6)));
  const double shortest = std::min(limits.shortest, source_seconds);
  const double longest = std::max(shortest, std::min(limits.longest, source_seconds));
  auto time_of = [&](std::size_t frame) { return std::min(source_seconds, static_cast<double>(frame) * step); };

  const std::vector<bool> lively = moment_frames(track, traits, frames);
  const std::vector<Sound> passages = runs_of(lively, static_cast<std::size_t>(std::lround(kLongestPause / step)));

  // A clip of the sound [from, to] that may reach from `lower` to `upper` (the sound around it):
  // kLeadIn before and kTail after, lengthened to `shortest` as MomentLimits says, or nothing.
  auto place = [&](const Sound& sound, double lower, double upper) -> std::optional<Moment> {
    const double a = time_of(sound.first);
    const double b = time_of(sound.last + 1);
    double start = std::max(lower, a - kLeadIn);
    double end = std::min(upper, b + kTail);
    if (end - start < shortest - 1e-6) {
      if (limits.lengthen_before) {
        start = std::max(0.0, end - shortest);
        end = std::min(source_seconds, start + shortest);
      } else {
        end = std::min({upper, b + kLongestTail, start + shortest});
        start = std::max({lower, a - kLongestLeadIn, end - shortest});
      }
      if (end - start < shortest - 1e-6) return std::nullopt;
    }
    end = std::min(end, start + longest);
    Moment moment = measured(start, end, levels);
    auto level_at = [&](double time) {
      const auto i = static_cast<std::size_t>(std::max(0.0, std::floor(time / step + 1e-6)));
      return i < track.levels.size() ? track.levels[i] : kSilenceDb;
    };
    moment.boundary_confidence = 0.5 * (level_at(start) < threshold) + 0.5 * (level_at(end - step) < threshold);
    return moment;
  };

  std::vector<Moment> candidates;
  for (std::size_t p = 0; p < passages.size(); ++p) {
    const Sound& passage = passages[p];
    if (passage.last - passage.first + 1 < kShortestPassageFrames) continue;
    const double lower = p > 0 ? time_of(passages[p - 1].last + 1) : 0.0;
    const double upper = p + 1 < passages.size() ? time_of(passages[p + 1].first) : source_seconds;
    if (time_of(passage.last + 1) + kTail - (time_of(passage.first) - kLeadIn) <= longest + 1e-6) {
      if (auto moment = place(passage, lower, upper)) candidates.push_back(*moment);
      continue;
    }
    // A passage longer than a clip: clips of whole phrases, each as long as fits and cut in the
    // middle of the pause after its last phrase; a phrase longer than a clip is cut in its
    // quietest frame late in the clip.
    std::vector<bool> inside(lively.begin() + static_cast<std::ptrdiff_t>(passage.first),
                             lively.begin() + static_cast<std::ptrdiff_t>(passage.last + 1));
    std::vector<Sound> phrases = runs_of(inside, kPhrasePauseFrames - 1);
    for (auto& phrase : phrases) phrase = {phrase.first + passage.first, phrase.last + passage.first};
    std::size_t cursor = passage.first;  // where the next clip's sound begins
    double piece_lower = lower;
    std::size_t k = 0;                   // the phrase holding `cursor`
    while (k < phrases.size()) {
      const double latest_end = time_of(cursor) - kLeadIn + longest - kTail;  // of its last sound
      std::size_t last = k;
      while (last + 1 < phrases.size() && time_of(phrases[last + 1].last + 1) <= latest_end + 1e-6) ++last;
      if (time_of(phrases[last].last + 1) <= latest_end + 1e-6) {
        const bool more = last + 1 < phrases.size();
        const double piece_upper =
            more ? (time_of(phrases[last].last + 1) + time_of(phrases[last + 1].first)) / 2 : upper;
        if (auto moment = place({cursor, phrases[last].last}, piece_lower, piece_upper)) candidates.push_back(*moment);
        piece_lower = piece_upper;
        k = last + 1;
        if (more) cursor = phrases[k].first;
        continue;
      }
      // The phrase at the cursor runs past a clip: cut it after its quietest frame between the
      // shortest length and the clip's end.
      const auto earliest = static_cast<std::size_t>(std::ceil((time_of(cursor) + std::max(0.7 * longest, std::min(shortest, longest - kLeadIn))) / step));
      const auto latest = std::max(earliest, static_cast<std::size_t>(std::floor((time_of(cursor) + longest - kLeadIn) / step)) - 1);
      std::size_t cut = std::min(latest, phrases[k].last);
      for (std::size_t i = earliest; i <= latest && i <= phrases[k].last; ++i)
        if (track.levels[i] <= track.levels[cut]) cut = i;
      if (auto moment = place({cursor, cut}, piece_lower, time_of(cut + 1))) candidates.push_back(*moment);
      piece_lower = time_of(cut + 1);
      cursor = cut + 1;
      while (cursor <= phrases[k].last && !lively[cursor]) ++cursor;
      if (cursor > phrases[k].last && ++k < phrases.size()) cursor = phrases[k].first;
    }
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
    if (end == candidate.end) {
      chosen.push_back(candidate);
    } else {
      Moment cut = measured(candidate.start, end, levels);
      cut.boundary_confidence = candidate.boundary_confidence * 0.5;
      chosen.push_back(cut);
    }
  }
  return chosen;
}

}  // namespace tarvoni::worker
