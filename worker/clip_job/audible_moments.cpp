/*
 * Measures loudness over a sliding second of frame levels, and uses that one measure both to drop
 * moments that are never loud enough and to tighten the edges of the rest. Times in seconds are
 * rounded to frame indexes, and levels in dB are turned into powers before averaging. Trimming
 * changes moments in place and removes none.
 */
#include "worker/clip_job/audible_moments.hpp"

#include <algorithm>
#include <cmath>

namespace tarvoni::worker {

double loudest_second_db(const LoudnessTrack& track, double start, double end) {
  if (track.levels.empty() || track.frame_seconds <= 0 || end <= start) return kSilenceDb;
  const auto frames = static_cast<std::ptrdiff_t>(track.levels.size());
  // Clamping keeps both indexes inside the track, and the end never before the start; with 0.1 s
  // frames, 2.34 s becomes frame 23.
  const auto first = std::clamp<std::ptrdiff_t>(std::llround(start / track.frame_seconds), 0, frames);
  const auto last = std::clamp<std::ptrdiff_t>(std::llround(end / track.frame_seconds), first, frames);
  if (first == last) return kSilenceDb;
  // At least one frame, at most the whole range, so the first sum below never reads past the end.
  const auto window = std::clamp<std::ptrdiff_t>(std::llround(1.0 / track.frame_seconds), 1, last - first);
  // A running sum of frame powers over one second, slid a frame at a time.
  auto power = [&](std::ptrdiff_t i) { return std::pow(10.0, track.levels[static_cast<std::size_t>(i)] / 10.0); };
  double sum = 0;
  for (std::ptrdiff_t i = first; i < first + window; ++i) sum += power(i);
  double loudest = sum;
  for (std::ptrdiff_t i = first + window; i < last; ++i) {
    // Adds the entering frame and drops the leaving one, so the cost doesn't grow with the window.
    sum += power(i) - power(i - window);
    loudest = std::max(loudest, sum);
  }
  const double mean = loudest / static_cast<double>(window);
  // The logarithm needs a positive mean; the floor keeps results from going under kSilenceDb.
  return mean > 0 ? std::max(kSilenceDb, 10.0 * std::log10(mean)) : kSilenceDb;
}

bool stays_inaudible(const LoudnessTrack& track, double start, double end) {
  return loudest_second_db(track, start, end) < kAudibleDb;
}

std::vector<Moment> audible_moments(const std::vector<Moment>& moments, const LoudnessTrack& track) {
  std::vector<Moment> kept;
  for (const auto& moment : moments)
    if (!stays_inaudible(track, moment.start, moment.end)) kept.push_back(moment);
  return kept;
}

void trim_inaudible_edges(std::vector<Moment>& moments, const LoudnessTrack& track, double lead, double tail,
                          double shortest) {
  if (track.levels.empty() || track.frame_seconds <= 0) return;
  const double step = track.frame_seconds;
  const auto frames = static_cast<std::ptrdiff_t>(track.levels.size());
  const auto second = std::max<std::ptrdiff_t>(1, std::llround(1.0 / step));
  // A frame is heard when it is loud enough and so is the second it opens (or closes): a lone
  // louder frame of a faint bed is not what the moment is heard for.
  auto loud = [&](std::ptrdiff_t i) { return track.levels[static_cast<std::size_t>(i)] >= kAudibleDb; };
  // With 0.1 s frames, one at -40 dB followed by nine at -60 dB averages about -49.6 dB, so it
  // doesn't open the moment.
  auto opens_heard = [&](std::ptrdiff_t i, std::ptrdiff_t last) {
    return loud(i) && loudest_second_db(track, static_cast<double>(i) * step,
                                        static_cast<double>(std::min(last, i + second)) * step) >= kAudibleDb;
  };
  auto closes_heard = [&](std::ptrdiff_t i, std::ptrdiff_t first) {
    return loud(i) && loudest_second_db(track, static_cast<double>(std::max(first, i + 1 - second)) * step,
                                        static_cast<double>(i + 1) * step) >= kAudibleDb;
  };
  for (auto& moment : moments) {
    const auto first = std::clamp<std::ptrdiff_t>(std::llround(moment.start / step), 0, frames);
    const auto last = std::clamp<std::ptrdiff_t>(std::llround(moment.end / step), first, frames);
    std::ptrdiff_t heard_from = first;
    while (heard_from < last && !opens_heard(heard_from, last)) ++heard_from;
    if (heard_from == last) continue;
    // Exclusive end: the last frame heard is heard_to - 1, and its second is looked up backwards
    // from there.
    std::ptrdiff_t heard_to = last;
    while (heard_to > heard_from && !closes_heard(heard_to - 1, first)) --heard_to;
    double start = std::max(moment.start, static_cast<double>(heard_from) * step - lead);
    double end = std::min(moment.end, static_cast<double>(heard_to) * step + tail);
    // Too short once trimmed: give back the trimmed time evenly, within the moment.
    if (end - start < shortest) {
      // With shortest 5 in a moment of 0 to 20, a trim to 10–12 widens to 8.5–13.5. A trim to
      // 18–20 first gives 16.5–20, then the last step pulls the start back to 15. A moment shorter
      // than shortest gets its full range back.
      const double missing = shortest - (end - start);
      start = std::max(moment.start, start - missing / 2);
      end = std::min(moment.end, start + shortest);
      start = std::max(moment.start, end - shortest);
    }
    moment.start = start;
    moment.end = end;
  }
}

}  // namespace tarvoni::worker
