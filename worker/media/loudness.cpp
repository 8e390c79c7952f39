/*
 * Turns the text ffmpeg prints about a source's sound into levels per frame, and those levels into
 * moments to cut. measure_loudness joins the filter strings into a command, hands the printed
 * lines to a LoudnessParser and copies the parser's levels and sounds into a LoudnessTrack. The
 * track gives levels per second, the form choose_loudest_windows ranks, and a pause threshold,
 * against which snap_to_pauses shifts moments that are already chosen. Means are taken over power
 * rather than decibels, with kSilenceDb as the floor. Separate helpers map source time to clip
 * time when a moment keeps only some stretches.
 */
#include "worker/media/loudness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "core/json.hpp"

namespace tarvoni::worker {

namespace {

constexpr std::string_view kStatsKey = "lavfi.astats.";
constexpr std::string_view kTimeKey = "pts_time:";
// Absorbs rounding in sums and quotients of seconds, so that 2.9999999 counts as 3 when floored.
constexpr double kEpsilon = 1e-6;

// The copy gives strtod the terminating null that a string_view need not have. Text that is no
// number, "-inf" and "nan" all become kSilenceDb, and a finite level below the floor is raised to
// it, so -130.5 reads as -120.
double parse_level(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || !std::isfinite(value)) return kSilenceDb;
  return std::max(value, kSilenceDb);
}

double power_of(double db) { return std::pow(10.0, db / 10.0); }
// Zero power has no logarithm, hence the floor. Averaging goes through power_of and back: frames
// at 0 and -20 dB have a mean power of 0.505, about -3 dB, where a mean of the decibels would say
// -10.
double db_of(double power) { return power > 0 ? std::max(10.0 * std::log10(power), kSilenceDb) : kSilenceDb; }

double score_of(double db) { return std::clamp((db + 60.0) / 60.0 * 100.0, 0.0, 100.0); }

// Whole-second window starts that keep the window inside the source.
int window_starts(double source_seconds, double clip_seconds) {
  // Rejecting a length of zero or less here also protects spread_windows, which divides by it
  // afterwards.
  if (clip_seconds <= 0 || source_seconds + kEpsilon < clip_seconds) return 0;
  // A source of 10.5 s and a clip of 3 s give floor(7.5) + 1 = 8 starts, 0 to 7.
  return static_cast<int>(std::floor(source_seconds - clip_seconds + kEpsilon)) + 1;
}

}  // namespace

std::size_t LoudnessParser::frame() const {
  // The slack keeps a time on a frame's edge out of the frame before: 0.3 / 0.1 is slightly under
  // 3 in doubles and would floor to 2.
  return static_cast<std::size_t>(std::floor(last_time_ / frame_seconds_ + 1e-3));
}

// The lines must arrive in printed order: a time line only moves last_time_, and the value lines
// after it are filed under the frame that time falls in.
void LoudnessParser::feed(std::string_view line) {
  if (auto at = line.find(kTimeKey); at != std::string_view::npos) {
    const std::string rest(line.substr(at + kTimeKey.size()));
    const double time = std::strtod(rest.c_str(), nullptr);
    // Keeps last_time_ at zero or above, which frame() needs for its cast to an unsigned index.
    if (std::isfinite(time) && time >= 0) last_time_ = time;
    return;
  }
  if (!line.starts_with(kStatsKey)) return;
  const std::string_view key = line.substr(kStatsKey.size());
  const auto equals = key.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = key.substr(0, equals);
  const std::string_view value = key.substr(equals + 1);
  const std::size_t index = frame();
  if (name == "1.RMS_level" || name == "Overall.RMS_level") {
    // Grows only, so a time that steps back cannot cut off later levels. Frames skipped by a jump
    // in time are filled with silence, which keeps the index equal to the frame number.
    if (levels_.size() <= index) levels_.resize(index + 1, kSilenceDb);
    levels_[index] = parse_level(value);
    return;
  }
  // Runs only for keys other than the plain level, so has_sound_ stays false for a level-only
  // measure. The reference is valid until the next resize and is therefore used at once.
  auto slot = [&]() -> Measured& {
    if (measured_.size() <= index) measured_.resize(index + 1);
    has_sound_ = true;
    return measured_[index];
  };
  // Channel 2 is the copy that loudness_measuring narrows to the speech band.
  if (name == "2.RMS_level")
    slot().band = parse_level(value);
  else if (name == "1.RMS_peak")
    slot().peak = parse_level(value);
  else if (name == "1.RMS_trough")
    slot().trough = parse_level(value);
  else if (name == "1.Zero_crossings_rate") {
    const std::string copy(value);
    const double rate = std::strtod(copy.c_str(), nullptr);
    slot().zero_crossings = std::isfinite(rate) ? std::clamp(rate, 0.0, 1.0) : 0.0;
  }
}

std::vector<FrameSound> LoudnessParser::sounds() const {
  if (!has_sound_) return {};
  // The levels set the length: a level without a measure keeps FrameSound's defaults, and measures
  // past the last level are dropped.
  std::vector<FrameSound> sounds(levels_.size());
  for (std::size_t i = 0; i < sounds.size() && i < measured_.size(); ++i) {
    const Measured& m = measured_[i];
    // Subtracting decibels gives the band's share of the power: -26 in the band against -20
    // overall is -6. A silent frame has no such share and takes the floor.
    sounds[i].speech_band_db = levels_[i] > kSilenceDb ? std::min(0.0, m.band - levels_[i]) : kSilenceDb;
    sounds[i].zero_crossings = m.zero_crossings;
    // A peak of -18 and a trough of -42 give 24. If only the trough was printed, the peak is still
    // at the floor, and the zero stops the ripple going negative.
    sounds[i].ripple_db = std::max(0.0, m.peak - m.trough);
  }
  return sounds;
}

// Has to come before the framing, which counts samples: 1600 of them last a tenth of a second only
// at 16000 a second.
std::string loudness_resampling() {
  return "aformat=sample_fmts=flt:sample_rates=" + std::to_string(kLoudnessSampleRate) + ":channel_layouts=mono";
}

// With p=0 the last frame stays short instead of being padded with zeros, which would lower its
// level.
std::string loudness_framing() { return "asetnsamples=n=" + std::to_string(kLoudnessFrameSamples) + ":p=0"; }

// reset=1 restarts the statistics at each frame; without it a level would also carry the sound of
// earlier frames. The measures travel as frame metadata, which ametadata then prints as the lines
// feed() reads.
std::string loudness_measuring(std::string_view print_to) {
  // Each frame doubled into a second channel that keeps only the speech band: astats reports the
  // level of both, and of the first its zero crossings and its loudest and quietest 20 ms.
  return "pan=stereo|c0=c0|c1=c0,highpass=f=300:c=FR,lowpass=f=3400:c=FR,"
         "astats=metadata=1:reset=1:length=0.02:measure_overall=none:"
         "measure_perchannel=RMS_level+RMS_peak+RMS_trough+Zero_crossings_rate,"
         "ametadata=mode=print:file=" +
         std::string(print_to);
}

std::string loudness_filter(std::string_view print_to) {
  // Frames of a tenth of a second of mono 16 kHz sound.
  return loudness_resampling() + "," + loudness_framing() + "," + loudness_measuring(print_to);
}

Result<LoudnessTrack> measure_loudness(ToolRunner& runner, const std::string& ffmpeg, const std::string& path,
                                       const std::function<void(double)>& on_time, double start, double duration) {
  LoudnessTrack track;
  LoudnessParser parser(track.frame_seconds);
  std::vector<std::string> command = {ffmpeg, "-hide_banner", "-nostdin", "-v", "error"};
  // Placed before -i, both options limit what is read of the input. Without a duration, start has
  // no effect.
  if (duration > 0) command.insert(command.end(), {"-ss", display_to_string(start), "-t", display_to_string(duration)});
  // The null format writes no media, so standard output holds just the lines ametadata sends to
  // "-". A source without an audio stream makes the -map fail, which ends in the error below.
  command.insert(command.end(),
                 {"-i", path, "-map", "0:a:0", "-vn", "-sn", "-dn", "-af", loudness_filter("-"), "-f", "null", "-"});
  auto run = TRY(runner.run(command, [&](std::string_view line) {
    // Comparing times reports progress once per new time instead of once per printed value. The
    // opening time of 0 equals the parser's initial one and is not reported.
    const double before = parser.last_time();
    parser.feed(line);
    if (on_time && parser.last_time() != before) on_time(parser.last_time());
  }));
  if (!run.status.success()) return fail(std::string(kLoudnessFailed) + error_tail_suffix(run.stderr_tail) + ".");
  track.levels = parser.levels();
  track.sounds = parser.sounds();
  return track;
}

std::vector<double> LoudnessTrack::per_second() const {
  // Ten frames of 0.1 s. It must come to at least 1, since the next line divides by it.
  const auto per = static_cast<std::size_t>(std::lround(1.0 / frame_seconds));
  // Rounds up, so 25 frames give three seconds, the last one averaged over its five frames.
  std::vector<double> seconds((levels.size() + per - 1) / per, kSilenceDb);
  for (std::size_t s = 0; s < seconds.size(); ++s) {
    double power = 0;
    std::size_t n = 0;
    for (std::size_t i = s * per; i < std::min(levels.size(), (s + 1) * per); ++i, ++n) power += power_of(levels[i]);
    seconds[s] = n ? db_of(power / static_cast<double>(n)) : kSilenceDb;
  }
  return seconds;
}

// With the quiet level at -50 and the loud one at -20 the result is min(-40, -32) = -40. With -25
// and -18, nearly unbroken speech, it is min(-15, -30) = -30. Total silence gives -60, so every
// frame is then a pause.
double LoudnessTrack::pause_threshold() const {
  if (levels.empty()) return -60.0;
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const double quiet = sorted[sorted.size() / 10];
  const double loud = sorted[sorted.size() * 9 / 10];
  // 10 dB over the quiet floor, but well under the usual speaking level even where pauses are
  // rare (then the floor is speech too).
  return std::max(-60.0, std::min(quiet + 10.0, loud - 12.0));
}

double LoudnessTrack::level_between(double from, double to) const {
  if (levels.empty() || frame_seconds <= 0) return kSilenceDb;
  // Start rounds down and end rounds up, so partly covered frames count in full, while the epsilon
  // keeps out a neighbour that is merely touched: 0.3 to 0.5 s reads frames 3 and 4. A start past
  // the last frame leaves the loop empty.
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(from / frame_seconds + kEpsilon)));
  const auto last =
      std::min(levels.size(), static_cast<std::size_t>(std::max(0.0, std::ceil(to / frame_seconds - kEpsilon))));
  double power = 0;
  std::size_t n = 0;
  for (std::size_t i = first; i < last; ++i, ++n) power += power_of(levels[i]);
  return n ? db_of(power / static_cast<double>(n)) : kSilenceDb;
}

std::vector<double> LoudnessTrack::activity_per_second() const {
  const auto per = static_cast<std::size_t>(std::lround(1.0 / frame_seconds));
  const double threshold = pause_threshold();
  std::vector<double> seconds((levels.size() + per - 1) / per, 0.0);
  for (std::size_t s = 0; s < seconds.size(); ++s) {
    std::size_t active = 0;
    std::size_t n = 0;
    for (std::size_t i = s * per; i < std::min(levels.size(), (s + 1) * per); ++i, ++n)
      active += levels[i] >= threshold;
    // Seven of ten frames at or over the threshold give 0.7. A frame exactly on the threshold
    // counts as sounding, as in snap_to_pauses.
    seconds[s] = n ? static_cast<double>(active) / static_cast<double>(n) : 0.0;
  }
  return seconds;
}

std::vector<double> choice_levels(const LoudnessTrack& track, const std::vector<double>& faces) {
  std::vector<double> levels = track.per_second();
  const auto activity = track.activity_per_second();
  for (std::size_t s = 0; s < levels.size(); ++s) {
    // Silent seconds get no bonus, so a face alone cannot lift them.
    if (levels[s] <= kSilenceDb) continue;
    if (s < activity.size()) levels[s] += 3.0 * activity[s];
    // A second at -20 dB with activity 0.6 and a face at 1 becomes -20 + 1.8 + 3 = -15.2. The sum
    // serves for ranking and can pass 0 dB.
    if (s < faces.size()) levels[s] += 3.0 * std::clamp(faces[s], 0.0, 1.0);
  }
  return levels;
}

// Tries every pair of shifts for each moment: a reach of 1.5 s in steps of 0.1 s makes 31 x 31 =
// 961 pairs. The tables built first make each trial constant time. A track without levels leaves
// the moments untouched, boundary_confidence included.
void snap_to_pauses(std::vector<Moment>& moments, const LoudnessTrack& track, double source_seconds, double low,
                    double high, double reach) {
  if (track.levels.empty()) return;
  const double step = track.frame_seconds;
  const double threshold = track.pause_threshold();
  std::vector<double> prefix(track.levels.size() + 1, 0.0);
  for (std::size_t i = 0; i < track.levels.size(); ++i) prefix[i + 1] = prefix[i] + power_of(track.levels[i]);
  auto frame_at = [&](double time) {
    // Times past the end read the last frame. The early return on empty levels keeps size() - 1
    // from wrapping.
    return std::min(track.levels.size() - 1, static_cast<std::size_t>(std::max(0.0, std::floor(time / step + 1e-6))));
  };
  auto energy = [&](double from, double to) {
    const auto a =
        std::min(track.levels.size(), static_cast<std::size_t>(std::max(0.0, std::floor(from / step + 1e-6))));
    const auto b = std::min(track.levels.size(), static_cast<std::size_t>(std::max(0.0, std::ceil(to / step - 1e-6))));
    return b > a ? prefix[b] - prefix[a] : 0.0;
  };
  // The level at a boundary: the frame just inside the clip at its start, just before its end.
  auto level_at_start = [&](double time) { return track.levels[frame_at(time)]; };
  // The end is exclusive, so a clip ending at 5.0 s is judged by frame 49.
  auto level_at_end = [&](double time) { return track.levels[frame_at(std::max(0.0, time - step))]; };
  const int reach_frames = static_cast<int>(std::lround(reach / step));
  // The pause a clip [start, end) holds before its first sounding frame and after its last.
  const std::size_t frames = track.levels.size();
  std::vector<std::size_t> next_sound(frames + 1, frames);  // first sounding frame at or after i
  // Runs backwards because each entry may copy the one after it; the value `frames` means no sound
  // follows.
  for (std::size_t i = frames; i-- > 0;) next_sound[i] = track.levels[i] >= threshold ? i : next_sound[i + 1];
  std::vector<long> last_sound(frames + 1, -1);  // last sounding frame before i
  for (std::size_t i = 0; i < frames; ++i)
    last_sound[i + 1] = track.levels[i] >= threshold ? static_cast<long>(i) : last_sound[i];
  auto frame_index = [&](double time) {
    return std::min(frames, static_cast<std::size_t>(std::max(0.0, std::floor(time / step + 1e-6))));
  };
  auto pause_excess = [&](double start, double end) {
    const std::size_t first = next_sound[frame_index(start)];
    // Adding almost a step rounds the end up to a whole frame: 5.05 s includes frame 50, while 5.0
    // s stops at frame 49.
    const long last = last_sound[frame_index(end + step - 1e-6)];
    if (first >= frames || last < 0 || static_cast<double>(first) * step >= end) return 0.0;  // no sound inside
    const double lead = static_cast<double>(first) * step - start;
    const double tail = end - static_cast<double>(last + 1) * step;
    // A lead of 0.8 s and a tail of 2.0 s exceed their limits by 0.3 and 0.5, together 0.8. Sound
    // running across a boundary makes lead or tail negative, which counts as no excess.
    return std::max(0.0, lead - kLongestLeadIn) + std::max(0.0, tail - kLongestTail);
  };

  // Indices are sorted instead of the moments, so the caller's order survives while neighbours in
  // time can be looked up.
  std::vector<std::size_t> order(moments.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return moments[a].start < moments[b].start; });
  for (std::size_t k = 0; k < order.size(); ++k) {
    Moment& m = moments[order[k]];
    // The earlier neighbour has already been moved, so its new end is the limit; the later one has
    // not, so its present start is. Going in time order is what keeps two moved clips apart.
    const double floor_time = k > 0 ? moments[order[k - 1]].end : 0.0;
    const double ceiling_time = k + 1 < order.size() ? moments[order[k + 1]].start : source_seconds;
    const double wanted = energy(m.start, m.end) * 0.95;
    double best_cost = std::numeric_limits<double>::infinity();
    double best_start = m.start;
    double best_end = m.end;
    for (int ds = -reach_frames; ds <= reach_frames; ++ds) {
      // Whole milliseconds remove the rounding noise of ds * step.
      const double start = std::round((m.start + ds * step) * 1000) / 1000;
      if (start < floor_time - 1e-6 || start < 0) continue;
      for (int de = -reach_frames; de <= reach_frames; ++de) {
        const double end = std::round((m.end + de * step) * 1000) / 1000;
        const double length = end - start;
        if (end > ceiling_time + 1e-6 || end > source_seconds + 1e-6) continue;
        if (length < low - 1e-6 || length > high + 1e-6) continue;
        if (energy(start, end) < wanted) continue;
        // A second of dead air weighs more than any level: it goes first, then the quiet ends.
        const double cost = 1000.0 * pause_excess(start, end) + level_at_start(start) + level_at_end(end) +
                            0.5 * (std::abs(ds) + std::abs(de)) * step;
        // At equal levels the smaller shift wins, since moving both ends by a second adds 1 to the
        // cost. On an exact tie the pair tried first stays.
        if (cost < best_cost) {
          best_cost = cost;
          best_start = start;
          best_end = end;
        }
      }
    }
    // If no pair passed the checks, these still hold the original times.
    m.start = best_start;
    m.end = best_end;
    m.boundary_confidence = 0.5 * (level_at_start(m.start) < threshold) + 0.5 * (level_at_end(m.end) < threshold);
  }
}

std::vector<Moment> choose_loudest_windows(const std::vector<double>& levels_db, double source_seconds,
                                           double clip_seconds, int count) {
  const int starts = window_starts(source_seconds, clip_seconds);
  if (starts == 0 || count <= 0) return {};
  // A clip of 2.5 s takes up three bins, and its mean level covers all three.
  const auto bins = static_cast<std::size_t>(std::ceil(clip_seconds - kEpsilon));

  // Mean power of the window at each whole-second start; prefix sums make each one O(1).
  std::vector<double> prefix(levels_db.size() + 1, 0.0);
  for (std::size_t i = 0; i < levels_db.size(); ++i) prefix[i + 1] = prefix[i] + power_of(levels_db[i]);
  auto level_at = [&](std::size_t i) { return i < levels_db.size() ? levels_db[i] : kSilenceDb; };
  std::vector<double> mean_power(static_cast<std::size_t>(starts));
  for (int s = 0; s < starts; ++s) {
    // Both ends are capped because the levels may cover less than the source.
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(s), levels_db.size());
    const std::size_t last = std::min<std::size_t>(static_cast<std::size_t>(s) + bins, levels_db.size());
    // Seconds past the measured ones count as silence.
    const double power =
        (prefix[last] - prefix[first]) + static_cast<double>(bins - (last - first)) * power_of(kSilenceDb);
    mean_power[static_cast<std::size_t>(s)] = power / static_cast<double>(bins);
  }

  // First choice: the loudest window, then the loudest that does not overlap it, and so on.
  std::vector<int> order(static_cast<std::size_t>(starts));
  std::iota(order.begin(), order.end(), 0);
  // The starts are in ascending order beforehand, so a stable sort leaves the earlier of two equal
  // windows first.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return mean_power[static_cast<std::size_t>(a)] > mean_power[static_cast<std::size_t>(b)];
  });
  auto overlaps = [&](const std::vector<int>& picked, int start) {
    return std::any_of(picked.begin(), picked.end(), [&](int other) {
      // Windows that only touch do not overlap: clips of 10 s may start at 0 and at 10.
      return start < other + clip_seconds - kEpsilon && other < start + clip_seconds - kEpsilon;
    });
  };
  std::vector<int> picked;
  for (int start : order) {
    if (static_cast<int>(picked.size()) >= count) break;
    if (!overlaps(picked, start)) picked.push_back(start);
  }

  // Greedy picks can leave gaps too short for another clip. When more clips would fit, choose
  // instead the set of that many windows with the greatest total loudness (dynamic programme
  // over start seconds: best[j][s] = best total of j windows starting at s or later).
  const int stride = static_cast<int>(bins);
  // A 30 s source and 10 s clips give 21 starts and 20 / 10 + 1 = 3 windows. If the greedy pass
  // took 5 first and then 15, no third would fit, and the search below settles on 0, 10 and 20.
  const int most = std::min(count, (starts - 1) / stride + 1);
  if (static_cast<int>(picked.size()) < most) {
    // Totals of power cannot be negative, so -1 can mark a count of windows that does not fit.
    constexpr double kNone = -1.0;
    std::vector<std::vector<double>> best(static_cast<std::size_t>(most) + 1,
                                          std::vector<double>(static_cast<std::size_t>(starts) + 1, kNone));
    for (int s = 0; s <= starts; ++s) best[0][static_cast<std::size_t>(s)] = 0.0;
    for (int j = 1; j <= most; ++j) {
      // Goes from the last start down because each entry reads the one at s + 1. The extra column
      // at `starts` stands for no room left.
      for (int s = starts - 1; s >= 0; --s) {
        double value = best[j][static_cast<std::size_t>(s) + 1];
        const int next = std::min(starts, s + stride);
        const double rest = best[j - 1][static_cast<std::size_t>(next)];
        if (rest >= 0) value = std::max(value, rest + mean_power[static_cast<std::size_t>(s)]);
        best[j][static_cast<std::size_t>(s)] = value;
      }
    }
    picked.clear();
    int s = 0;
    for (int j = most; j > 0 && s < starts;) {
      const int next = std::min(starts, s + stride);
      const double rest = best[j - 1][static_cast<std::size_t>(next)];
      const double take = rest >= 0 ? rest + mean_power[static_cast<std::size_t>(s)] : kNone;
      // Rebuilds the choice from the table: a window is taken when that is at least as good as
      // skipping its start, so ties go to the earlier one.
      if (take >= 0 && take >= best[j][static_cast<std::size_t>(s) + 1]) {
        picked.push_back(s);
        s = next;
        --j;
      } else {
        ++s;
      }
    }
  }

  std::vector<Moment> chosen;
  for (int start : picked) {
    Moment moment;
    moment.start = start;
    moment.end = start + clip_seconds;
    auto loudest = static_cast<std::size_t>(start);
    // The strict comparison keeps the first of equally loud seconds; seconds beyond the levels
    // read as silence.
    for (std::size_t i = loudest; i < static_cast<std::size_t>(start) + bins; ++i)
      if (level_at(i) > level_at(loudest)) loudest = i;
    moment.peak = static_cast<double>(loudest);
    moment.mean_db = db_of(mean_power[static_cast<std::size_t>(start)]);
    moment.score = score_of(moment.mean_db);
    chosen.push_back(moment);
  }
  // The table's picks come out in time order, so they need sorting to put the loudest first.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const Moment& a, const Moment& b) { return a.mean_db > b.mean_db; });
  return chosen;
}

std::vector<KeptSpan> kept_spans(const Moment& moment) {
  if (moment.kept.empty()) return {{moment.start, moment.end}};
  return moment.kept;
}

// With start at 10, a stretch from 12 to 15 becomes 2 to 5.
std::vector<KeptSpan> kept_from(const std::vector<KeptSpan>& kept, double start) {
  std::vector<KeptSpan> from_start;
  from_start.reserve(kept.size());
  for (const KeptSpan& span : kept) from_start.push_back({span.start - start, span.end - start});
  return from_start;
}

double kept_seconds(const Moment& moment) {
  double seconds = 0;
  for (const KeptSpan& span : kept_spans(moment)) seconds += span.end - span.start;
  return seconds;
}

std::optional<double> clip_time_of(const std::vector<KeptSpan>& kept, double source_time) {
  double offset = 0;
  for (const KeptSpan& span : kept) {
    // For stretches 10-12 and 20-25, source time 21 gives 2 + 1 = 3 and 15 gives nothing. The end
    // is exclusive, so where two stretches meet the later one answers; the tolerance accepts a
    // time rounded just under a start.
    if (source_time >= span.start - 1e-9 && source_time < span.end) return offset + (source_time - span.start);
    offset += span.end - span.start;
  }
  return std::nullopt;
}

std::vector<Moment> spread_windows(double source_seconds, double clip_seconds, int count) {
  const int starts = window_starts(source_seconds, clip_seconds);
  if (starts == 0 || count <= 0) return {};
  const int fit = static_cast<int>(std::floor(source_seconds / clip_seconds + kEpsilon));
  const int n = std::min(count, fit);
  std::vector<Moment> moments;
  const double room = source_seconds - clip_seconds;
  for (int i = 0; i < n; ++i) {
    Moment moment;
    // A source of 35 s with three clips of 10 s has 25 s of room and starts at 0, 12.5 and 25. One
    // window alone starts at 0, which avoids dividing by zero, and rounding down keeps the last
    // window inside the source.
    moment.start = n == 1 ? 0.0 : std::floor(room * i / (n - 1) * 1000.0) / 1000.0;
    moment.end = moment.start + clip_seconds;
    moment.peak = moment.start;
    moment.mean_db = kSilenceDb;
    moment.score = 0;
    moments.push_back(moment);
  }
  return moments;
}

}  // namespace tarvoni::worker
