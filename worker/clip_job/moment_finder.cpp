#include "worker/clip_job/moment_finder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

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

// What a clip holds: its peak and mean level from the per-second choice levels, and how much of
// it is speech (`spoken`: per frame, a sounding frame of speech).
struct Holdings {
  const std::vector<double>& levels;
  const std::vector<bool>& spoken;
  const std::vector<SecondTraits>& traits;
  double step;
  bool speech_source;  // someone speaks somewhere in the source
};

// The worth of a clip for ranking: the seconds of speech it holds, weighted by how much of the
// clip they fill, so a dense exchange beats a long one thinned by pauses.
double worth_of(double spoken_seconds, double length) {
  return length > 0 ? spoken_seconds * (0.5 + 0.5 * std::min(1.0, spoken_seconds / length)) : 0.0;
}

// A clip's peak, mean level, score and worth over [start, end).
struct Measured {
  Moment moment;
  double worth = 0;
  double spoken_seconds = 0;
};

Measured measured(double start, double end, const Holdings& holdings) {
  const std::vector<double>& levels = holdings.levels;
  Measured result;
  Moment& moment = result.moment;
  moment.start = start;
  moment.end = end;
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(start)));
  const auto last = static_cast<std::size_t>(std::max(0.0, std::ceil(end - 1e-6)));
  double power = 0;
  std::size_t loudest = first;
  double faces = 0;
  for (std::size_t s = first; s < last; ++s) {
    const double level = s < levels.size() ? levels[s] : kSilenceDb;
    power += moment_power(level);
    if (s < levels.size() && (loudest >= levels.size() || level > levels[loudest])) loudest = s;
    faces += s < holdings.traits.size() && holdings.traits[s].face;
  }
  moment.peak = static_cast<double>(std::min(loudest, last > 0 ? last - 1 : 0));
  moment.mean_db = moment_db(last > first ? power / static_cast<double>(last - first) : 0);
  const auto from = static_cast<std::size_t>(std::max(0.0, std::floor(start / holdings.step + 1e-6)));
  const auto to =
      std::min(holdings.spoken.size(), static_cast<std::size_t>(std::max(0.0, std::ceil(end / holdings.step - 1e-6))));
  std::size_t spoken = 0;
  for (std::size_t i = from; i < to; ++i) spoken += holdings.spoken[i];
  const double length = end - start;
  const double spoken_seconds = static_cast<double>(spoken) * holdings.step;
  const double face_share = last > first ? faces / static_cast<double>(last - first) : 0.0;
  result.spoken_seconds = spoken_seconds;
  if (holdings.speech_source) {
    moment.score =
        length > 0 ? std::clamp(100.0 * spoken_seconds / length * (0.9 + 0.1 * face_share), 0.0, 100.0) : 0.0;
    result.worth = worth_of(spoken_seconds, length) * (1.0 + 0.05 * face_share);
  } else {
    // Without a word anywhere, the loud moments rank by their level.
    moment.score = moment_score(moment.mean_db);
    result.worth = moment.score;
  }
  return result;
}

// A clip of several stretches: measured stretch by stretch and taken together.
Measured measured_spans(const std::vector<KeptSpan>& spans, const Holdings& holdings) {
  Measured whole;
  Moment& moment = whole.moment;
  moment.start = spans.front().start;
  moment.end = spans.back().end;
  moment.kept = spans;
  double power = 0, length = 0, loudest = kSilenceDb;
  for (const KeptSpan& span : spans) {
    const Measured part = measured(span.start, span.end, holdings);
    const double seconds = span.end - span.start;
    power += moment_power(part.moment.mean_db) * seconds;
    length += seconds;
    whole.spoken_seconds += part.spoken_seconds;
    if (part.moment.mean_db > loudest) {
      loudest = part.moment.mean_db;
      moment.peak = part.moment.peak;
    }
  }
  moment.mean_db = moment_db(length > 0 ? power / length : 0);
  if (holdings.speech_source) {
    moment.score = std::clamp(100.0 * whole.spoken_seconds / length, 0.0, 100.0);
    whole.worth = worth_of(whole.spoken_seconds, length);
  } else {
    moment.score = moment_score(moment.mean_db);
    whole.worth = moment.score;
  }
  return whole;
}

// Frames [first, last] from the first sound to the last one.
struct Sound {
  std::size_t first = 0;
  std::size_t last = 0;
};

// A sound at most this many frames long with pauses around it, beside speech, is a word.
constexpr std::size_t kWordFrames = 6;
// The most frames that are not voice-like between two voice-like ones of one stretch of talk.
constexpr std::size_t kVoiceGapFrames = 2;
// How far (frames) the sound before a passage's first moment frame (after its last one) may reach
// and still be the soft start (end) of its first (last) word, when a pause lies beyond it.
constexpr std::size_t kSoftEdgeFrames = 5;

// The frames that belong to a moment: sound in a second of speech or loud reaction, and in the
// seconds beside one (a sentence that starts late in a second or ends early in one) voice-like
// sound that goes on from the voice there without a break, or a word alone between pauses. With
// `speech_only`, the frames of speech alone.
std::vector<bool> moment_frames(const LoudnessTrack& track, const std::vector<SecondTraits>& traits, std::size_t frames,
                                bool speech_only = false) {
  const auto per = static_cast<std::size_t>(std::lround(1.0 / track.frame_seconds));
  const double threshold = track.pause_threshold();
  const std::vector<bool> voiced = voiced_frames(track);
  auto interesting = [&](std::size_t s) {
    return s < traits.size() && (speech_only ? traits[s].speech : traits[s].interesting());
  };
  auto sounding = [&](std::size_t i) { return track.levels[i] >= threshold; };
  // Words alone: short sounds between pauses, in a second that is mostly pause (over music or
  // noise that goes on, a short sound is the bed's own).
  std::vector<bool> word(frames, false);
  for (std::size_t i = 0; i < frames;) {
    std::size_t end = i;
    while (end < frames && sounding(end)) ++end;
    if (end > i && end - i <= kWordFrames && end < frames)
      for (std::size_t k = i; k < end; ++k) {
        const std::size_t from = k / per * per, to = std::min(frames, from + per);
        std::size_t quiet = 0;
        for (std::size_t q = from; q < to; ++q) quiet += !sounding(q);
        word[k] = 2 * quiet >= to - from;
      }
    i = std::max(end, i + 1);
  }
  // Voice-like frames that go on from the voice of a second of speech with no longer break than
  // kVoiceGapFrames: the rest of its sentence, not music or noise that follows it.
  std::vector<bool> chained(frames, false);
  for (std::size_t s = 0; s * per < frames; ++s) {
    if (interesting(s)) continue;
    const std::size_t from = s * per, to = std::min(frames, from + per);
    if (s > 0 && interesting(s - 1)) {
      std::size_t gap = 0;
      for (std::size_t k = from; k > from - per && !voiced[k - 1]; --k) ++gap;
      for (std::size_t i = from; i < to; ++i) {
        if (voiced[i] && gap <= kVoiceGapFrames) {
          chained[i] = true;
          gap = 0;
        } else {
          ++gap;
        }
      }
    }
    if (interesting(s + 1)) {
      std::size_t gap = 0;
      for (std::size_t k = to; k < std::min(frames, to + per) && !voiced[k]; ++k) ++gap;
      for (std::size_t i = to; i-- > from;) {
        if (voiced[i] && gap <= kVoiceGapFrames) {
          chained[i] = true;
          gap = 0;
        } else {
          ++gap;
        }
      }
    }
  }
  std::vector<bool> lively(frames, false);
  for (std::size_t i = 0; i < frames; ++i) {
    if (!sounding(i)) continue;
    const std::size_t s = i / per;
    lively[i] = interesting(s) || (((s > 0 && interesting(s - 1)) || interesting(s + 1)) && (chained[i] || word[i]));
  }
  return lively;
}

// Moves the ends of each passage onto its first and last word. Where sound runs on from a pause
// into the passage within kSoftEdgeFrames, it is the soft start or end of a word that did not
// sound like a voice (a hiss, a breath): it is kept. Where sound goes on beyond that (music or
// noise under the talk), the passage keeps no more than a frame of it before its first voice-like
// frame and after its last one.
void settle_edges(std::vector<Sound>& passages, const LoudnessTrack& track, std::size_t frames) {
  const double threshold = track.pause_threshold();
  const std::vector<bool> voiced = voiced_frames(track);
  auto sounding = [&](std::size_t i) { return track.levels[i] >= threshold; };
  const auto per = static_cast<std::size_t>(std::lround(1.0 / track.frame_seconds));
  for (std::size_t p = 0; p < passages.size(); ++p) {
    Sound& sound = passages[p];
    const std::size_t lowest = p > 0 ? passages[p - 1].last + 1 : 0;
    const std::size_t highest = p + 1 < passages.size() ? passages[p + 1].first - 1 : frames - 1;
    std::size_t first = sound.first;
    while (first > lowest && sounding(first - 1) && sound.first - first < kSoftEdgeFrames) --first;
    if (first == lowest || !sounding(first - 1)) {
      sound.first = first;
    } else {
      std::size_t voice = sound.first;
      while (voice < sound.last && voice < sound.first + per && !voiced[voice]) ++voice;
      if (voiced[voice] && voice > sound.first + 1) sound.first = voice - 1;
    }
    std::size_t last = sound.last;
    while (last < highest && sounding(last + 1) && last - sound.last < kSoftEdgeFrames) ++last;
    if (last == highest || !sounding(last + 1)) {
      sound.last = last;
    } else {
      std::size_t voice = sound.last;
      while (voice > sound.first && voice + per > sound.last && !voiced[voice]) --voice;
      if (voiced[voice] && voice + 1 < sound.last) sound.last = voice + 1;
    }
  }
}

// Runs of moment frames whose pauses are at most `pause` frames long.
std::vector<Sound> runs_of(const std::vector<bool>& lively, std::size_t pause) {
  std::vector<Sound> runs;
  for (std::size_t i = 0; i < lively.size(); ++i) {
    if (!lively[i]) continue;
    if (!runs.empty() && i - runs.back().last - 1 <= pause)
      runs.back().last = i;
    else
      runs.push_back({i, i});
  }
  return runs;
}

// The frames of the track within the source.
std::size_t moment_frame_count(const LoudnessTrack& track, double source_seconds) {
  return std::min(track.levels.size(),
                  static_cast<std::size_t>(std::ceil(source_seconds / track.frame_seconds - 1e-6)));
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
  // A reaction answers speech: on a source where someone speaks, loud sound before anyone spoke
  // or long after (music, B-roll) is something else. A source without a word has only its loud
  // moments (a game's or a crowd's).
  const bool spoken = !speech_levels.empty();
  int since_speech = kReactionReach + 1;
  for (auto& second : traits) {
    since_speech = second.speech ? 0 : since_speech + 1;
    second.reaction = second.loud && (!spoken || since_speech <= kReactionReach);
  }
  return traits;
}

namespace {

// What the faces weigh on: the traits of every second and the levels the choice reads.
struct FaceWeights {
  std::vector<SecondTraits> traits;
  std::vector<double> levels;
  FaceWeights(const LoudnessTrack& track, const std::vector<double>& faces)
      : traits(second_traits(track, faces)), levels(choice_levels(track, faces)) {}
  Holdings holdings(const std::vector<bool>& spoken, double step) const {
    return {levels, spoken, traits, step, std::ranges::any_of(traits, [](const SecondTraits& t) { return t.speech; })};
  }
};

// The clips the sound makes, each measured with `holdings`; where they lie depends on the sound
// alone, their measures also on the faces.
std::vector<Measured> moment_candidates(const LoudnessTrack& track, const Holdings& holdings,
                                        const std::vector<bool>& lively, double source_seconds,
                                        const MomentLimits& limits) {
  const double step = track.frame_seconds;
  const std::vector<bool>& spoken = holdings.spoken;
  const double threshold = track.pause_threshold();
  const std::size_t frames = moment_frame_count(track, source_seconds);
  const double shortest = std::min(limits.shortest, source_seconds);
  const double longest = std::max(shortest, std::min(limits.longest, source_seconds));
  auto time_of = [&](std::size_t frame) { return std::min(source_seconds, static_cast<double>(frame) * step); };

  std::vector<Sound> passages = runs_of(lively, static_cast<std::size_t>(std::lround(kLongestPause / step)));
  settle_edges(passages, track, frames);

  auto level_at = [&](double time) {
    const auto i = static_cast<std::size_t>(std::max(0.0, std::floor(time / step + 1e-6)));
    return i < track.levels.size() ? track.levels[i] : kSilenceDb;
  };

  // A clip of the sound [from, to] that may reach from `lower` to `upper` (the sound around it):
  // kLeadIn before and kTail after, lengthened to `shortest` as MomentLimits says, or nothing.
  auto place = [&](const Sound& sound, double lower, double upper) -> std::optional<Measured> {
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
    Measured placed = measured(start, end, holdings);
    Moment& moment = placed.moment;
    moment.boundary_confidence = 0.5 * (level_at(start) < threshold) + 0.5 * (level_at(end - step) < threshold);
    return placed;
  };

  // The passages that may make a clip: long enough, and (where anyone speaks) holding speech, so
  // a reaction alone never makes one.
  auto spoken_frames = [&](const Sound& sound) {
    return static_cast<std::size_t>(std::count(spoken.begin() + static_cast<std::ptrdiff_t>(sound.first),
                                               spoken.begin() + static_cast<std::ptrdiff_t>(sound.last + 1), true));
  };
  auto usable = [&](std::size_t p) {
    const Sound& passage = passages[p];
    return passage.last - passage.first + 1 >= kShortestPassageFrames &&
           (!holdings.speech_source || spoken_frames(passage) >= kShortestPassageFrames / 2);
  };
  auto lower_of = [&](std::size_t p) { return p > 0 ? time_of(passages[p - 1].last + 1) : 0.0; };
  auto upper_of = [&](std::size_t p) {
    return p + 1 < passages.size() ? time_of(passages[p + 1].first) : source_seconds;
  };

  // A passage too short for a clip joined with its neighbours: from passage `from` to `to`
  // (inclusive, in source order), kLeadIn before the first, kTail after the last and kJoinPause
  // between each two. Nothing when that is still short, or longer than a clip.
  auto joined = [&](std::size_t from, std::size_t to) -> std::optional<Measured> {
    std::vector<KeptSpan> spans;
    double length = 0;
    for (std::size_t p = from; p <= to; ++p) {
      if (!usable(p)) continue;
      const double a = time_of(passages[p].first);
      const double b = time_of(passages[p].last + 1);
      const double start = spans.empty() ? std::max(lower_of(p), a - kLeadIn) : a - kJoinPause / 2;
      spans.push_back({start, b + kJoinPause / 2});
      length += spans.back().end - spans.back().start;
    }
    if (spans.size() < 2) return std::nullopt;
    const std::size_t last = [&] {
      std::size_t p = to;
      while (!usable(p)) --p;
      return p;
    }();
    length -= spans.back().end;
    spans.back().end = std::min(upper_of(last), time_of(passages[last].last + 1) + kTail);
    length += spans.back().end;
    if (length < shortest - 1e-6 || length > longest + 1e-6) return std::nullopt;
    Measured clip = measured_spans(spans, holdings);
    clip.moment.boundary_confidence =
        0.5 * (level_at(spans.front().start) < threshold) + 0.5 * (level_at(spans.back().end - step) < threshold);
    return clip;
  };
  // Joins passage `p` with the ones after it until the clip is long enough; at the end of the
  // source, with the ones before it.
  auto join_around = [&](std::size_t p) -> std::optional<Measured> {
    for (std::size_t to = p + 1; to < passages.size(); ++to)
      if (auto clip = joined(p, to)) return clip;
    for (std::size_t from = p; from-- > 0;)
      if (auto clip = joined(from, p)) return clip;
    return std::nullopt;
  };

  std::vector<Measured> candidates;
  for (std::size_t p = 0; p < passages.size(); ++p) {
    const Sound& passage = passages[p];
    if (!usable(p)) continue;
    const double lower = lower_of(p);
    const double upper = upper_of(p);
    if (time_of(passage.last + 1) + kTail - (time_of(passage.first) - kLeadIn) <= longest + 1e-6) {
      if (auto moment = place(passage, lower, upper))
        candidates.push_back(*moment);
      else if (!limits.lengthen_before)
        if (auto clip = join_around(p)) candidates.push_back(*clip);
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
    std::size_t k = 0;  // the phrase holding `cursor`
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
      const auto earliest = static_cast<std::size_t>(
          std::ceil((time_of(cursor) + std::max(0.7 * longest, std::min(shortest, longest - kLeadIn))) / step));
      const auto latest =
          std::max(earliest, static_cast<std::size_t>(std::floor((time_of(cursor) + longest - kLeadIn) / step)) - 1);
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

  return candidates;
}

// A candidate measured again with other faces: the same stretches.
Measured remeasured(const Measured& candidate, const Holdings& holdings) {
  Measured again = candidate.moment.kept.empty() ? measured(candidate.moment.start, candidate.moment.end, holdings)
                                                 : measured_spans(candidate.moment.kept, holdings);
  again.moment.boundary_confidence = candidate.moment.boundary_confidence;
  return again;
}

// The seconds whose faces weigh on a candidate's measures (and on those of any shorter clip of it).
std::vector<std::size_t> seconds_of(const Moment& candidate) {
  std::vector<KeptSpan> spans = candidate.kept;
  if (spans.empty()) spans.push_back({candidate.start, candidate.end});
  std::vector<std::size_t> seconds;
  for (const KeptSpan& span : spans) {
    const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(span.start)));
    const auto last = static_cast<std::size_t>(std::max(0.0, std::ceil(span.end - 1e-6)));
    for (std::size_t s = first; s < last; ++s) seconds.push_back(s);
  }
  std::ranges::sort(seconds);
  seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
  return seconds;
}

// The choice in order of worth, the best first: one that runs into a chosen clip ends where that
// clip starts when it can keep its shortest length, and is left out otherwise.
class Choice {
 public:
  Choice(int count, double shortest) : count_(count), shortest_(shortest) {}
  bool full() const { return static_cast<int>(chosen_.size()) >= count_; }
  // Where the candidate would end beside the clips chosen so far; nothing when it does not fit
  // (nor ever will: the chosen only grow).
  std::optional<double> end_beside_chosen(const Moment& candidate) const {
    double end = candidate.end;
    for (const Moment& other : chosen_) {
      if (candidate.start >= other.end - 1e-6 || end <= other.start + 1e-6) continue;
      // A joined clip is kept whole or left out.
      if (candidate.kept.empty() && candidate.start < other.start && other.start - candidate.start >= shortest_ - 1e-6)
        end = other.start;
      else
        return std::nullopt;
    }
    return end;
  }
  void take(const Moment& candidate, double end, const Holdings& holdings) {
    if (end == candidate.end) {
      chosen_.push_back(candidate);
    } else {
      Moment cut = measured(candidate.start, end, holdings).moment;
      cut.boundary_confidence = candidate.boundary_confidence * 0.5;
      chosen_.push_back(cut);
    }
  }
  std::vector<Moment> chosen() && { return std::move(chosen_); }

 private:
  int count_;
  double shortest_;
  std::vector<Moment> chosen_;
};

// Whether a is ahead of b in the order of worth (the earlier first among equals).
struct AheadInWorth {
  bool operator()(const std::pair<double, std::size_t>& a, const std::pair<double, std::size_t>& b) const {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  }
};

}  // namespace

std::vector<Moment> find_moments(const LoudnessTrack& track, const std::vector<double>& faces, double source_seconds,
                                 const MomentLimits& limits) {
  if (limits.count <= 0 || source_seconds <= 0 || track.levels.empty()) return {};
  const FaceWeights weights(track, faces);
  const std::size_t frames = moment_frame_count(track, source_seconds);
  const std::vector<bool> lively = moment_frames(track, weights.traits, frames);
  const std::vector<bool> spoken = moment_frames(track, weights.traits, frames, true);
  const Holdings holdings = weights.holdings(spoken, track.frame_seconds);
  std::vector<Measured> candidates = moment_candidates(track, holdings, lively, source_seconds, limits);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Measured& a, const Measured& b) { return a.worth > b.worth; });
  Choice choice(limits.count, std::min(limits.shortest, source_seconds));
  for (const Measured& candidate : candidates) {
    if (choice.full()) break;
    if (const auto end = choice.end_beside_chosen(candidate.moment)) choice.take(candidate.moment, *end, holdings);
  }
  return std::move(choice).chosen();
}

Result<std::vector<Moment>> find_moments_searching(const LoudnessTrack& track, double source_seconds,
                                                   const MomentLimits& limits, const FaceSearch& search) {
  if (limits.count <= 0 || source_seconds <= 0 || track.levels.empty()) return std::vector<Moment>{};
  const double step = track.frame_seconds;
  const std::size_t frames = moment_frame_count(track, source_seconds);
  // Where the clips lie does not depend on the faces: the candidates come from the sound alone.
  const FaceWeights faceless(track, {});
  const std::vector<bool> lively = moment_frames(track, faceless.traits, frames);
  const std::vector<bool> spoken = moment_frames(track, faceless.traits, frames, true);
  const std::vector<Measured> candidates =
      moment_candidates(track, faceless.holdings(spoken, step), lively, source_seconds, limits);
  // A face only raises a clip's worth: with a face in every second, each is at its most.
  const FaceWeights all_faces(track, std::vector<double>(static_cast<std::size_t>(std::ceil(source_seconds)) + 1, 1.0));
  const Holdings most = all_faces.holdings(spoken, step);

  std::optional<FaceWeights> found;  // the faces of the seconds searched so far
  std::vector<bool> searched;
  auto all_searched = [&](std::size_t i) {
    return std::ranges::all_of(seconds_of(candidates[i].moment),
                               [&](std::size_t s) { return s < searched.size() && searched[s]; });
  };
  // Each candidate by the most it can be worth, or its worth once its seconds are searched: the
  // first that is worth its place is the next in the order of worth with every face known.
  std::set<std::pair<double, std::size_t>, AheadInWorth> order;
  std::vector<bool> exact(candidates.size(), false);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const double at_most = remeasured(candidates[i], most).worth;
    exact[i] = at_most == candidates[i].worth;  // no face raises it
    order.insert({at_most, i});
  }
  // As many candidates searched in one round as clips asked: the best by the most they can be
  // worth are mostly those chosen, and a round more costs one more short pass over their stretches.
  const std::size_t round = static_cast<std::size_t>(limits.count);
  Choice choice(limits.count, std::min(limits.shortest, source_seconds));
  while (!choice.full() && !order.empty()) {
    const std::size_t top = order.begin()->second;
    const auto end = choice.end_beside_chosen(candidates[top].moment);
    if (!end) {
      order.erase(order.begin());
      continue;
    }
    if (exact[top] && all_searched(top)) {
      order.erase(order.begin());
      const Holdings holdings = (found ? *found : faceless).holdings(spoken, step);
      choice.take(remeasured(candidates[top], holdings).moment, *end, holdings);
      continue;
    }
    // The seconds of the next candidates that may still be chosen, in the order of the most they
    // can be worth, searched at once.
    std::vector<std::size_t> wanted;
    std::size_t taken = 0;
    for (auto it = order.begin(); it != order.end() && taken < round; ++it) {
      const std::size_t i = it->second;
      if (all_searched(i) || !choice.end_beside_chosen(candidates[i].moment)) continue;
      for (std::size_t s : seconds_of(candidates[i].moment))
        if (s >= searched.size() || !searched[s]) wanted.push_back(s);
      ++taken;
    }
    std::ranges::sort(wanted);
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty()) break;  // cannot be: the first fits and is not searched
    const std::vector<double> faces = TRY(search(wanted));
    if (searched.size() <= wanted.back()) searched.resize(wanted.back() + 1, false);
    for (std::size_t s : wanted) searched[s] = true;
    found.emplace(track, faces);
    const Holdings holdings = found->holdings(spoken, step);
    for (auto it = order.begin(); it != order.end();) {
      const std::size_t i = it->second;
      if (exact[i] || !all_searched(i)) {
        ++it;
        continue;
      }
      exact[i] = true;
      const double worth = remeasured(candidates[i], holdings).worth;
      it = order.erase(it);
      order.insert({worth, i});
    }
  }
  return std::move(choice).chosen();
}

}  // namespace tarvoni::worker
