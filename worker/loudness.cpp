/*
 * Turns ffmpeg's printed sound levels into one decibel value per second and picks clip windows
 * from them. The parser fills the levels while ffmpeg runs; the chooser then converts them to
 * power, averages each candidate window and returns the picks loudest first. A separate path
 * places windows by time alone and needs no levels. Both share the same test of whether a clip
 * fits the source.
 */
#include "worker/loudness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace tarvoni::worker {

namespace {

constexpr std::string_view kLevelKey = "lavfi.astats.Overall.RMS_level=";
constexpr std::string_view kTimeKey = "pts_time:";
// Absorbs floating-point error, so a clip of exactly the source's length still fits and windows
// that just touch do not overlap.
constexpr double kEpsilon = 1e-6;

double parse_level(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // "-inf" parses as a number but is not finite, so it ends here together with text that holds no
  // number.
  if (end == copy.c_str() || !std::isfinite(value)) return kSilenceDb;
  return std::max(value, kSilenceDb);
}

double power_of(double db) { return std::pow(10.0, db / 10.0); }
// Zero power has no logarithm, hence the separate case. A power of 0.001 gives -30 dB.
double db_of(double power) { return power > 0 ? std::max(10.0 * std::log10(power), kSilenceDb) : kSilenceDb; }

// Linear between the two ends: -30 dB scores 50.
double score_of(double db) { return std::clamp((db + 60.0) / 60.0 * 100.0, 0.0, 100.0); }

// Whole-second window starts that keep the window inside the source.
int window_starts(double source_seconds, double clip_seconds) {
  // Returns a count, with 0 when no window fits. A 10 s source and a 3 s clip give 8 starts, 0 to
  // 7.
  if (clip_seconds <= 0 || source_seconds + kEpsilon < clip_seconds) return 0;
  return static_cast<int>(std::floor(source_seconds - clip_seconds + kEpsilon)) + 1;
}

}  // namespace

// Relies on line order: a time line sets the second to which the following level line belongs.
void LoudnessParser::feed(std::string_view line) {
  if (auto at = line.find(kTimeKey); at != std::string_view::npos) {
    const std::string rest(line.substr(at + kTimeKey.size()));
    const double time = std::strtod(rest.c_str(), nullptr);
    // A time that is negative or not finite leaves the previous one in force.
    if (std::isfinite(time) && time >= 0) last_time_ = time;
    return;
  }
  if (line.starts_with(kLevelKey)) {
    // The added millisecond keeps a time such as 2.9995 from falling into second 2 instead of 3.
    const auto second = static_cast<std::size_t>(std::floor(last_time_ + 1e-3));
    // Seconds skipped by the time stamps are filled with silence; a repeated second overwrites its
    // level.
    if (levels_.size() <= second) levels_.resize(second + 1, kSilenceDb);
    levels_[second] = parse_level(line.substr(kLevelKey.size()));
  }
}

Result<std::vector<double>> measure_loudness(ToolRunner& runner, const std::string& ffmpeg,
                                             const std::string& path,
                                             const std::function<void(double)>& on_time) {
  // One audio frame per second of mono 8 kHz sound: astats then reports one RMS level a second.
  const std::string filter =
      "aformat=sample_fmts=flt:sample_rates=8000:channel_layouts=mono,"
      "asetnsamples=n=8000:p=0,astats=metadata=1:reset=1,"
      "ametadata=mode=print:key=lavfi.astats.Overall.RMS_level:file=-";
  LoudnessParser parser;
  auto run = TRY(runner.run(
      {ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-vn", "-sn",
       "-dn", "-af", filter, "-f", "null", "-"},
      [&](std::string_view line) {
        // Comparing times reports progress once per change: level lines leave the time alone, and
        // a first frame at 0 gives no call.
        const double before = parser.last_time();
        parser.feed(line);
        if (on_time && parser.last_time() != before) on_time(parser.last_time());
      }));
  if (!run.status.success())
    return fail("The sound of the video cannot be measured" + error_tail_suffix(run.stderr_tail) + ".");
  return parser.levels();
}

std::vector<Moment> choose_loudest_windows(const std::vector<double>& levels_db, double source_seconds,
                                           double clip_seconds, int count) {
  const int starts = window_starts(source_seconds, clip_seconds);
  if (starts == 0 || count <= 0) return {};
  // A partly covered last second counts as a whole one: a 2.5 s clip averages 3 bins.
  const auto bins = static_cast<std::size_t>(std::ceil(clip_seconds - kEpsilon));

  // Mean power of the window at each whole-second start; prefix sums make each one O(1).
  std::vector<double> prefix(levels_db.size() + 1, 0.0);
  // Decibels are logarithmic, so the averaging is done on power: 0 dB and -20 dB average to about
  // -3 dB, not -10.
  for (std::size_t i = 0; i < levels_db.size(); ++i) prefix[i + 1] = prefix[i] + power_of(levels_db[i]);
  auto level_at = [&](std::size_t i) { return i < levels_db.size() ? levels_db[i] : kSilenceDb; };
  std::vector<double> mean_power(static_cast<std::size_t>(starts));
  for (int s = 0; s < starts; ++s) {
    // Both bounds are cut to the measured length, because the levels may end before the source
    // does.
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(s), levels_db.size());
    const std::size_t last = std::min<std::size_t>(static_cast<std::size_t>(s) + bins, levels_db.size());
    // Seconds past the measured ones count as silence.
    const double power = (prefix[last] - prefix[first]) +
                         static_cast<double>(bins - (last - first)) * power_of(kSilenceDb);
    mean_power[static_cast<std::size_t>(s)] = power / static_cast<double>(bins);
  }

  // First choice: the loudest window, then the loudest that does not overlap it, and so on.
  std::vector<int> order(static_cast<std::size_t>(starts));
  std::iota(order.begin(), order.end(), 0);
  // Stability keeps equally loud starts in time order, so the earlier one is tried first.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return mean_power[static_cast<std::size_t>(a)] > mean_power[static_cast<std::size_t>(b)];
  });
  auto overlaps = [&](const std::vector<int>& picked, int start) {
    return std::any_of(picked.begin(), picked.end(), [&](int other) {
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
  // The most windows that fit, packed from second 0. With a 4 s source and 2 s clips this is 2,
  // yet a greedy pick at 1 blocks both 0 and 2; the search below then returns 0 and 2.
  const int most = std::min(count, (starts - 1) / stride + 1);
  if (static_cast<int>(picked.size()) < most) {
    // Marks "not possible"; real totals are sums of powers and cannot be negative.
    constexpr double kNone = -1.0;
    std::vector<std::vector<double>> best(static_cast<std::size_t>(most) + 1,
                                          std::vector<double>(static_cast<std::size_t>(starts) + 1, kNone));
    // Zero windows total 0 from any start, including the extra column at starts. For j above 0
    // that column stays impossible, which ends the recurrence.
    for (int s = 0; s <= starts; ++s) best[0][static_cast<std::size_t>(s)] = 0.0;
    for (int j = 1; j <= most; ++j) {
      for (int s = starts - 1; s >= 0; --s) {
        // Either skip this start and keep the best from s + 1, or take it and add the best of j -
        // 1 windows from the next free start.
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
      // Walks the table forward and repeats its choices. Taking on a tie favours the earlier
      // start.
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
    // The strict comparison keeps the earliest of equally loud seconds; bins past the measured
    // levels read as silence.
    for (std::size_t i = loudest; i < static_cast<std::size_t>(start) + bins; ++i)
      if (level_at(i) > level_at(loudest)) loudest = i;
    moment.peak = static_cast<double>(loudest);
    moment.mean_db = db_of(mean_power[static_cast<std::size_t>(start)]);
    moment.score = score_of(moment.mean_db);
    chosen.push_back(moment);
  }
  // The table walk yields time order, so the picks are sorted again by loudness.
  std::stable_sort(chosen.begin(), chosen.end(), [](const Moment& a, const Moment& b) { return a.mean_db > b.mean_db; });
  return chosen;
}

std::vector<Moment> spread_windows(double source_seconds, double clip_seconds, int count) {
  const int starts = window_starts(source_seconds, clip_seconds);
  if (starts == 0 || count <= 0) return {};
  const int fit = static_cast<int>(std::floor(source_seconds / clip_seconds + kEpsilon));
  // Asking for more clips than fit end to end gives fewer: 5 clips of 3 s in 10 s become 3.
  const int n = std::min(count, fit);
  std::vector<Moment> moments;
  const double room = source_seconds - clip_seconds;
  for (int i = 0; i < n; ++i) {
    Moment moment;
    // A single window starts at 0, which avoids dividing by zero. Three windows with 7 s of room
    // start at 0, 3.5 and 7; rounding down to milliseconds never pushes a start past the room.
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
