#pragma once
// Where a source is loud: its sound level in tenth-second frames (measured by ffmpeg, with what
// tells a voice from other sound), and the choice of the loudest non-overlapping windows of one
// clip's length.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

// A level for silence and for seconds ffmpeg reports as -inf.
inline constexpr double kSilenceDb = -120.0;

// What a frame's sound is like besides its level, as loudness_filter measures it: enough to tell
// a voice from music, hum and hiss (worker/media/voice_activity.hpp reads it).
struct FrameSound {
  double speech_band_db = 0;  // the level between 300 and 3400 Hz less the whole level (<= 0)
  double zero_crossings = 0;  // sign changes per sample (0..1): high for hiss and noise
  double ripple_db = 0;       // loudest less quietest 20 ms within the frame: syllables and pitch
};

// Collects ffmpeg's per-frame levels from the ametadata print lines ("frame:N pts:P pts_time:T"
// followed by "lavfi.astats.1.RMS_level=L", or "lavfi.astats.Overall.RMS_level=L" for a mono
// measure, and the keys of FrameSound).
class LoudnessParser {
 public:
  explicit LoudnessParser(double frame_seconds = 1.0) : frame_seconds_(frame_seconds) {}
  void feed(std::string_view line);
  // One level (dB) per frame of the source, from 0; gaps read as silence.
  const std::vector<double>& levels() const { return levels_; }
  // One FrameSound per level; empty when the lines carried none of its keys.
  std::vector<FrameSound> sounds() const;
  double last_time() const { return last_time_; }

 private:
  struct Measured {
    double band = kSilenceDb;
    double zero_crossings = 0;
    double peak = kSilenceDb;
    double trough = kSilenceDb;
  };
  std::size_t frame() const;
  double frame_seconds_;
  std::vector<double> levels_;
  std::vector<Measured> measured_;
  bool has_sound_ = false;
  double last_time_ = 0.0;
};

// The sound level of a source in short frames (a tenth of a second): fine enough to find the
// pauses between words.
struct LoudnessTrack {
  double frame_seconds = 0.1;
  std::vector<double> levels;      // dB, one per frame from 0
  std::vector<FrameSound> sounds;  // one per frame, or empty when only the level was measured
  // One level a second (the mean power of its frames).
  std::vector<double> per_second() const;
  // The level under which a frame counts as a pause: 10 dB over the quiet floor of the source
  // (its 10th percentile) but at least 12 dB under its loud level (90th percentile), never under
  // -60 dB.
  double pause_threshold() const;
  // Per second, the share of frames above the pause threshold (0..1): how much is being said.
  std::vector<double> activity_per_second() const;
  // The level (dB) of the frames that overlap [from, to) seconds (their mean power); kSilenceDb
  // where there are none.
  double level_between(double from, double to) const;
};

// ffmpeg's audio filter that prints the levels and frame sounds LoudnessParser reads, to
// `print_to` ("-" for standard output).
std::string loudness_filter(std::string_view print_to);

// The three steps of loudness_filter, in order: the sound brought to mono 32-bit float samples
// at kLoudnessSampleRate, cut into frames of kLoudnessFrameSamples, and each frame measured and
// printed. A frame's measure depends on its own samples and on those shortly before it.
inline constexpr int kLoudnessSampleRate = 16000;
inline constexpr std::size_t kLoudnessFrameSamples = 1600;
std::string loudness_resampling();
std::string loudness_framing();
std::string loudness_measuring(std::string_view print_to);

// The start of the message when the sound cannot be measured (the tool's last words follow).
inline constexpr std::string_view kLoudnessFailed = "Suara video tidak dapat diukur";

// Runs ffmpeg over the first audio stream; `on_time` gets the position reached (seconds). With a
// `duration`, only that long from `start` is measured (the track's times are then from `start`).
Result<LoudnessTrack> measure_loudness(ToolRunner& runner, const std::string& ffmpeg, const std::string& path,
                                       const std::function<void(double)>& on_time, double start = 0,
                                       double duration = 0);

// A stretch of the source a clip keeps, in source seconds.
struct KeptSpan {
  double start = 0;
  double end = 0;
};

struct Moment {
  double start = 0;    // of the first stretch kept
  double end = 0;      // of the last one
  double peak = 0;     // start of the loudest second inside the window
  double mean_db = 0;  // mean power of the window, in dB
  double score = 0;    // 0..100, from the mean level (-60 dB and below is 0, 0 dB is 100)
  double boundary_confidence = 0;
  // The stretches of the source the clip keeps, in order, when it joins passages with the
  // silence between them cut short (a jump cut); empty when it keeps the whole of [start, end).
  std::vector<KeptSpan> kept;
};

// The stretches a moment keeps: its own, or the whole of [start, end).
std::vector<KeptSpan> kept_spans(const Moment& moment);
// The stretches `kept` in seconds from `start` (where a read of the source begins), as a cut of
// joined passages takes them.
std::vector<KeptSpan> kept_from(const std::vector<KeptSpan>& kept, double start);
// The length of the clip a moment gives: the sum of its stretches.
double kept_seconds(const Moment& moment);
// Where a source time falls in a clip of these stretches (clip seconds), or nothing when it lies
// in what the clip leaves out.
std::optional<double> clip_time_of(const std::vector<KeptSpan>& kept, double source_time);

// Up to `count` windows of `clip_seconds` inside [0, source_seconds], starting on whole seconds,
// that do not overlap, loudest first (ties: the earlier one). The loudest windows are taken one
// by one; when that leaves room unused and fewer windows than fit, the set of windows with the
// greatest total loudness is taken instead, so a long enough source always gives every clip.
std::vector<Moment> choose_loudest_windows(const std::vector<double>& levels_db, double source_seconds,
                                           double clip_seconds, int count);

// Levels for choosing moments: the loudness, raised by 3 dB a second where speech goes on and
// by 3 dB where a face is on screen (`faces` per second, 0..1, may be shorter or empty).
std::vector<double> choice_levels(const LoudnessTrack& track, const std::vector<double>& faces);

// How far a clip's start and end may move to reach a pause, in seconds.
inline constexpr double kPauseReach = 1.5;

// The most pause a clip holds before its first sound and after its last one, in seconds.
inline constexpr double kLongestLeadIn = 0.5;
inline constexpr double kLongestTail = 1.5;

// Moves each moment's start and end to the quietest frame within `reach` seconds, so clips start
// and end in pauses rather than mid-word: only while the clip keeps its length within [low, high]
// and at least 95 % of its sound energy, stays inside the source and does not run into another
// moment. Above all, an end moves to hold no more than kLongestLeadIn of pause before the first
// sound and kLongestTail after the last where it can. Sets `boundary_confidence` (1 when both ends
// lie in pauses, 0.5 for one, else 0).
void snap_to_pauses(std::vector<Moment>& moments, const LoudnessTrack& track, double source_seconds, double low,
                    double high, double reach = kPauseReach);

// Windows spread evenly over the source, for a source without sound; in time order.
std::vector<Moment> spread_windows(double source_seconds, double clip_seconds, int count);

}  // namespace tarvoni::worker
