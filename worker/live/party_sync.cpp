#include "worker/live/party_sync.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "worker/common/work_folder.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 8000;
constexpr std::array<double, 4> kBandCentres{150, 400, 1000, 2500};
constexpr double kWindowSeconds = 60;  // the newest minute of the reference
constexpr double kLagReach = 20;       // how far the sound may stand from the clocks' estimate
constexpr double kMinOverlapSeconds = 5;
constexpr double kStretchSeconds = 6;   // the stretches the residual is measured on
constexpr double kStretchReach = 1;     // how far a stretch's own lag is searched
constexpr double kMinConfidence = 0.2;  // below: the lag is not trusted at all
constexpr double kGoodConfidence = 0.5;
constexpr double kGoodResidual = 0.1;

// A band-pass biquad (peak gain 1) run over the samples.
std::vector<float> band_pass(const std::vector<float>& samples, int rate, double centre, double q) {
  const double w = 2 * std::numbers::pi * centre / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha;
  const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
  std::vector<float> out(samples.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double x = samples[i];
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    out[i] = static_cast<float>(y);
  }
  return out;
}

// The frames' correlation at frame lag k (member frame i + k against reference frame i), and
// how many frames overlap; only reference frames in [from, to) count.
struct LagScore {
  double correlation = 0;
  std::size_t overlap = 0;
};

LagScore score_at(const SoundEnvelope& r, const SoundEnvelope& m, long k, long from, long to) {
  const long nr = static_cast<long>(r.frames()), nm = static_cast<long>(m.frames());
  const long i0 = std::max({from, 0L, -k}), i1 = std::min({to, nr, nm - k});
  if (i1 <= i0) return {};
  const int bands = r.bands;
  double dot = 0, er = 0, em = 0;
  const float* a = r.values.data() + i0 * bands;
  const float* b = m.values.data() + (i0 + k) * bands;
  const long count = (i1 - i0) * bands;
  for (long j = 0; j < count; ++j) {
    dot += a[j] * b[j];
    er += a[j] * a[j];
    em += b[j] * b[j];
  }
  LagScore score;
  score.overlap = static_cast<std::size_t>(i1 - i0);
  // A stretch silent on either side says nothing.
  const double floor = 0.02 * static_cast<double>(count);
  score.correlation = er > floor && em > floor ? dot / std::sqrt(er * em) : 0;
  return score;
}

double file_seconds(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return std::nan("");
  const auto system = std::chrono::file_clock::to_sys(written);
  return std::chrono::duration<double>(system.time_since_epoch()).count();
}

// The wall-clock time at stream second 0: when the newest segment was written, less its end.
std::optional<double> clock_origin(const StreamBuffer& buffer) {
  auto newest = buffer.newest();
  if (!newest) return std::nullopt;
  const double written = file_seconds(newest->path);
  if (!std::isfinite(written)) return std::nullopt;
  return written - newest->end;
}

struct Decoded {
  double start = 0;  // stream seconds of the first sample
  std::vector<float> samples;
};

// The buffer's sound over [from, to) stream seconds, mono at kRate.
Result<Decoded> decode_sound(const StreamBuffer& buffer, double from, double to, const PartySyncTools& tools,
                             ToolRunner& runner, const std::string& prefix) {
  auto linked = buffer.link_range(from, to, tools.work_dir, prefix);
  if (linked.empty()) return fail("Buffer stream tidak tersedia.");
  const fs::path list = tools.work_dir / (prefix + ".txt");
  {
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    for (const auto& segment : linked) {
      out << concat_list_entry(segment.path);
    }
  }
  // The list is decoded from its first sample and trimmed here: a live stream is joined in the
  // middle of a picture group, so its first segment's sound starts before its first key frame,
  // and a seek (even to 0) would start at that key frame instead and misplace every sample.
  // Sound that starts after the segment's first picture is padded, so that sample n is always at
  // segment time n / kRate.
  Decoded decoded;
  decoded.start = std::max(from, linked.front().start);
  const auto skip = static_cast<std::size_t>(std::lround((decoded.start - linked.front().start) * kRate));
  const auto wanted = static_cast<std::size_t>(std::max(0.0, std::ceil((to - decoded.start) * kRate)));
  std::size_t seen = 0;  // samples decoded so far, kept or not
  std::string carry;
  auto run = runner.run_raw({tools.ffmpeg,  "-hide_banner",
                             "-nostdin",    "-loglevel",
                             "error",       "-f",
                             "concat",      "-safe",
                             "0",           "-i",
                             list.string(), "-vn",
                             "-ac",         "1",
                             "-af",         "aresample=" + std::to_string(kRate) + ":async=1:first_pts=0",
                             "-t",          std::to_string(static_cast<double>(skip + wanted) / kRate + 0.1),
                             "-f",          "f32le",
                             "pipe:1"},
                            [&](std::string_view bytes) {
                              carry.append(bytes);
                              const std::size_t whole = carry.size() / sizeof(float);
                              for (std::size_t i = 0; i < whole; ++i, ++seen) {
                                if (seen < skip || decoded.samples.size() >= wanted) continue;
                                float sample;
                                std::memcpy(&sample, carry.data() + i * sizeof(float), sizeof(float));
                                decoded.samples.push_back(sample);
                              }
                              carry.erase(0, whole * sizeof(float));
                            });
  if (!run) return fail(run.error());
  if (!run->status.success()) return fail("Audio stream tidak terbaca" + error_tail_suffix(run->stderr_tail) + ".");
  return decoded;
}

}  // namespace

SoundEnvelope sound_envelope(const std::vector<float>& samples, int rate) {
  SoundEnvelope envelope;
  envelope.bands = static_cast<int>(kBandCentres.size());
  const auto frame = static_cast<std::size_t>(std::lround(rate * kSyncFrameSeconds));
  const std::size_t frames = frame > 0 ? samples.size() / frame : 0;
  envelope.values.assign(frames * kBandCentres.size(), 0.0f);
  if (frames == 0) return envelope;
  constexpr long kHalfTrend = 50;  // the level over a second around a frame is taken away
  for (std::size_t b = 0; b < kBandCentres.size(); ++b) {
    const auto filtered = band_pass(samples, rate, kBandCentres[b], 1.0);
    std::vector<double> level(frames);
    double loudest = -300;
    for (std::size_t f = 0; f < frames; ++f) {
      double energy = 0;
      for (std::size_t s = f * frame; s < (f + 1) * frame; ++s)
        energy += static_cast<double>(filtered[s]) * filtered[s];
      level[f] = 10 * std::log10(energy / static_cast<double>(frame) + 1e-12);
      loudest = std::max(loudest, level[f]);
    }
    if (loudest < -90) continue;  // a band without sound stays at zero
    // Quiet stretches stop at 50 dB under the loudest, so that noise in silence does not count.
    for (auto& value : level) value = std::max(value, loudest - 50);
    std::vector<double> prefix(frames + 1, 0);
    for (std::size_t f = 0; f < frames; ++f) prefix[f + 1] = prefix[f] + level[f];
    std::vector<double> detrended(frames);
    double squares = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      const long lo = std::max(0L, static_cast<long>(f) - kHalfTrend);
      const long hi = std::min(static_cast<long>(frames), static_cast<long>(f) + kHalfTrend + 1);
      detrended[f] = level[f] - (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
      squares += detrended[f] * detrended[f];
    }
    const double spread = std::sqrt(squares / static_cast<double>(frames));
    if (spread < 1e-6) continue;
    for (std::size_t f = 0; f < frames; ++f)
      envelope.values[f * kBandCentres.size() + b] = static_cast<float>(detrended[f] / spread);
  }
  return envelope;
}

std::optional<EnvelopeMatch> match_envelopes(const SoundEnvelope& reference, const SoundEnvelope& member,
                                             double min_lag, double max_lag) {
  if (reference.bands == 0 || reference.bands != member.bands) return std::nullopt;
  const long nr = static_cast<long>(reference.frames()), nm = static_cast<long>(member.frames());
  const auto needed = static_cast<std::size_t>(
      std::max(kMinOverlapSeconds / kSyncFrameSeconds, 0.25 * static_cast<double>(std::min(nr, nm))));
  const long k_min = static_cast<long>(std::floor(min_lag / kSyncFrameSeconds));
  const long k_max = static_cast<long>(std::ceil(max_lag / kSyncFrameSeconds));
  if (k_max < k_min) return std::nullopt;
  std::vector<double> scores(static_cast<std::size_t>(k_max - k_min + 1), -1);
  long best = k_min - 1;
  for (long k = k_min; k <= k_max; ++k) {
    const auto score = score_at(reference, member, k, 0, nr);
    if (score.overlap < needed) continue;
    scores[static_cast<std::size_t>(k - k_min)] = score.correlation;
    if (best < k_min || score.correlation > scores[static_cast<std::size_t>(best - k_min)]) best = k;
  }
  if (best < k_min) return std::nullopt;
  const double peak = scores[static_cast<std::size_t>(best - k_min)];
  if (peak <= 0) return std::nullopt;

  // The best lag elsewhere (half a second away or more): a peak that hardly stands above it
  // could as well be that one.
  constexpr long kApart = 50;
  double runner_up = 0;
  for (long k = k_min; k <= k_max; ++k)
    if (std::abs(k - best) > kApart) runner_up = std::max(runner_up, scores[static_cast<std::size_t>(k - k_min)]);
  EnvelopeMatch match;
  const double contrast = (peak - runner_up) / peak;
  match.confidence = std::clamp(contrast * std::min(1.0, peak / 0.3), 0.0, 1.0);

  // Between frames: the parabola through the peak and its neighbours.
  double fraction = 0;
  if (best > k_min && best < k_max) {
    const double left = scores[static_cast<std::size_t>(best - 1 - k_min)];
    const double right = scores[static_cast<std::size_t>(best + 1 - k_min)];
    const double curve = left - 2 * peak + right;
    if (left >= 0 && right >= 0 && curve < 0) fraction = std::clamp(0.5 * (left - right) / curve, -0.5, 0.5);
  }
  match.lag = (static_cast<double>(best) + fraction) * kSyncFrameSeconds;
  const auto overlap = score_at(reference, member, best, 0, nr).overlap;
  match.window_gap = std::clamp(1.0 - static_cast<double>(overlap) / static_cast<double>(nr), 0.0, 1.0);

  // Each stretch of the window finds its own lag near the best one; their spread is the residual.
  const long stretch = static_cast<long>(kStretchSeconds / kSyncFrameSeconds);
  const long reach = static_cast<long>(kStretchReach / kSyncFrameSeconds);
  std::vector<double> residuals;
  for (long from = std::max(0L, -best); from + stretch <= std::min(nr, nm - best); from += stretch) {
    long local = best;
    double local_score = -1;
    for (long k = best - reach; k <= best + reach; ++k) {
      const auto score = score_at(reference, member, k, from, from + stretch);
      if (score.overlap < static_cast<std::size_t>(stretch) / 2 || score.correlation <= 0) continue;
      if (score.correlation > local_score) local_score = score.correlation, local = k;
    }
    if (local_score > 0) residuals.push_back(std::abs(static_cast<double>(local - best)) * kSyncFrameSeconds);
  }
  if (!residuals.empty()) {
    std::sort(residuals.begin(), residuals.end());
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(residuals.size()))) - 1;
    match.residual_p95 = residuals[std::min(rank, residuals.size() - 1)];
  }
  return match;
}

Result<PartySync> align_party(const std::vector<SyncStream>& streams, const PartySyncTools& tools, ToolRunner& runner) {
  const RemovedWorkFolder work(tools.work_dir);
  std::error_code error;
  fs::create_directories(tools.work_dir, error);

  PartySync sync;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    MemberSync member;
    member.id = streams[i].id;
    member.reference = i == 0;
    member.measured = i == 0;
    member.confidence = i == 0 ? 1.0 : 0.0;
    sync.members.push_back(std::move(member));
  }
  if (streams.empty()) return sync;

  // Two estimates of where a member stands. Its buffer's newest segment was written when its end
  // arrived: with live streams arriving in real time, the wall clock gives the clocks' offset. A
  // stream that arrived faster than real time (a recording pushed whole) breaks that, and the
  // buffers' newest ends taken as the same moment do better. The sound is searched around both;
  // a member it cannot place keeps the ends' estimate.
  std::vector<double> origin(streams.size(), 0);
  bool clocks = true;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    auto known = streams[i].buffer ? clock_origin(*streams[i].buffer) : std::nullopt;
    if (!known)
      clocks = false;
    else
      origin[i] = *known;
  }
  auto end_of = [&](std::size_t i) { return streams[i].buffer ? streams[i].buffer->span().second : 0.0; };
  std::vector<double> by_clock(streams.size(), 0), by_ends(streams.size(), 0);
  for (std::size_t i = 1; i < streams.size(); ++i) {
    by_ends[i] = end_of(i) - end_of(0);
    by_clock[i] = clocks ? origin[0] - origin[i] : by_ends[i];
    sync.members[i].clock_offset = by_ends[i];
  }

  const auto& reference = streams[0];
  std::optional<Decoded> reference_sound;
  SoundEnvelope reference_envelope;
  if (reference.buffer && reference.has_audio) {
    const auto [first, last] = reference.buffer->span();
    if (last > first) {
      auto decoded =
          decode_sound(*reference.buffer, std::max(first, last - kWindowSeconds), last, tools, runner, "sync_0");
      if (!decoded && runner.cancelled()) return fail(std::string(kToolCancelled));
      if (decoded) {
        reference_envelope = sound_envelope(decoded->samples, kRate);
        reference_sound = std::move(*decoded);
      }
    }
  }
  for (std::size_t i = 1; i < streams.size() && reference_sound; ++i) {
    const auto& stream = streams[i];
    auto& member = sync.members[i];
    if (!stream.buffer || !stream.has_audio) continue;
    const double low = std::min(by_clock[i], by_ends[i]) - kLagReach;
    const double high = std::max(by_clock[i], by_ends[i]) + kLagReach;
    const double window_end = reference_sound->start + static_cast<double>(reference_sound->samples.size()) / kRate;
    const auto [first, last] = stream.buffer->span();
    const double from = std::max(first, reference_sound->start + low);
    const double to = std::min(last, window_end + high);
    if (to - from < kMinOverlapSeconds) continue;
    auto decoded = decode_sound(*stream.buffer, from, to, tools, runner, "sync_" + std::to_string(i));
    if (!decoded && runner.cancelled()) return fail(std::string(kToolCancelled));
    if (!decoded) continue;
    // Member time = reference time + clock offset; in frames of the two windows the lag is the
    // clock offset less the distance between the windows' starts.
    const double starts = decoded->start - reference_sound->start;
    const auto envelope = sound_envelope(decoded->samples, kRate);
    // Sound on both sides, long enough to be compared: not placed now means it does not match.
    auto audible = [](const SoundEnvelope& e) {
      return std::any_of(e.values.begin(), e.values.end(), [](float value) { return value != 0; });
    };
    member.compared = audible(reference_envelope) && audible(envelope) &&
                      static_cast<double>(envelope.frames()) * kSyncFrameSeconds >= kMinOverlapSeconds;
    auto match = match_envelopes(reference_envelope, envelope, low - starts, high - starts);
    if (!match) continue;
    member.confidence = match->confidence;
    member.residual_p95 = match->residual_p95;
    member.window_gap = match->window_gap;
    if (match->confidence < kMinConfidence) continue;
    member.measured = true;
    member.clock_offset = match->lag + starts;
    member.latency = member.clock_offset - by_clock[i];
  }

  std::size_t measured = 0;
  bool good = true;
  bool unmatched = false;  // a member whose sound was compared and does not match the reference's
  for (std::size_t i = 1; i < sync.members.size(); ++i) {
    const auto& member = sync.members[i];
    if (!member.measured) {
      good = false;
      unmatched = unmatched || member.compared;
      continue;
    }
    ++measured;
    if (member.confidence < kGoodConfidence || member.residual_p95.value_or(0) > kGoodResidual) good = false;
  }
  if (measured == 0 && sync.members.size() > 1) {
    sync.quality = "UNVERIFIED";
    sync.hint = unmatched ? "Audio stream tidak cocok dengan stream referensi; offset memakai perkiraan waktu tiba."
                          : "Audio stream belum cukup untuk diselaraskan; offset memakai perkiraan waktu tiba.";
  } else if (good) {
    sync.quality = "GOOD";
  } else if (measured + 1 == sync.members.size()) {
    sync.quality = "FAIR";
    sync.hint = "Sinkron audio kurang yakin; periksa offset di Edit Party Sync.";
  } else {
    sync.quality = "LOW";
    sync.hint =
        unmatched
            ? "Audio sebagian stream tidak cocok dengan stream referensi; offset-nya memakai perkiraan waktu tiba."
            : "Sebagian stream tidak dapat diselaraskan lewat audio; offset-nya memakai perkiraan waktu tiba.";
  }
  return sync;
}

}  // namespace tarvoni::worker
