// Where the worker's own clips start and end on talks built from espeak-ng's speech: in the quiet
// before the first word and after the last, wherever in a second a passage starts, and on the
// first and last word when music plays under the talk and goes on before and after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

// The loudest sample (dBFS) of a media file's sound over [from, to] seconds.
double peak_db(const fs::path& media, double from, double to) {
  platform::ProcessOptions options;
  options.argv = {
      "ffmpeg",
      "-hide_banner",
      "-nostdin",
      "-nostats",
      "-i",
      media.string(),
      "-vn",
      "-af",
      "atrim=start=" + display_to_string(std::max(0.0, from)) + ":end=" + display_to_string(to) + ",volumedetect",
      "-f",
      "null",
      "-"};
  auto run = platform::run_to_end(options);
  const std::string key = "max_volume: ";
  if (!run || !run->status.success() || run->stderr_bytes.find(key) == std::string::npos) {
    ADD_FAILURE() << "volumedetect failed on " << media << " over " << from << "-" << to;
    return 0;
  }
  return std::atof(run->stderr_bytes.c_str() + run->stderr_bytes.find(key) + key.size());
}

// The stretches of the source a clip keeps: its kept spans, or its whole range.
std::vector<std::pair<double, double>> stretches_of(const Json& clip) {
  std::vector<std::pair<double, double>> stretches;
  if (clip.contains("kept_spans"))
    for (const auto& span : clip["kept_spans"])
      stretches.emplace_back(span["start"].get<double>(), span["end"].get<double>());
  else
    stretches.emplace_back(clip["start"].get<double>(), clip["end"].get<double>());
  return stretches;
}

std::vector<Json> clips_of(const fs::path& video, const fs::path& output, const std::string& options) {
  WorkerSession session(clip_job_args(video, output, "job_speech_edges", 5, 60, options));
  EXPECT_EQ(session.finish(), 0) << session.stderr_text() << Json(session.of_type("job_failed")).dump();
  return session.of_type("clip_ready");
}

constexpr const char* kAuto = R"({"output_preset":"tiktok","subtitle_mode":"off"})";
constexpr const char* kJoined =
    R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom","custom_min_duration":15,"custom_max_duration":40})";

// Passages over room tone that open on a short word and a pause, so the second a passage starts
// in may hold too little sound to count as speech; the silences between them put their first
// words at different places within a second.
const BuiltTalk& talk_of_short_openings() {
  static const BuiltTalk talk = built_talk(
      "short-openings",
      {{TalkPiece::Silence, 1.5, ""},
       {TalkPiece::Speech, 0, "So. Here is how a clip begins, on the very first word and not a moment later."},
       {TalkPiece::Silence, 2.35, ""},
       {TalkPiece::Speech, 0, "Right. Then it ends on the last word, with a short breath after it."},
       {TalkPiece::Silence, 2.6, ""},
       {TalkPiece::Speech, 0, "Yes. And what lies between two passages is cut down to a natural pause."},
       {TalkPiece::Silence, 2.85, ""},
       {TalkPiece::Speech, 0, "Now. That is the whole of it, and the viewer never hears dead air."},
       {TalkPiece::Silence, 1.5, ""}});
  return talk;
}

TEST(SpeechEdges, EveryCutLiesInTheQuietAroundSpeech) {
  const BuiltTalk& talk = talk_of_short_openings();
  TempDir dir;
  struct Case {
    const char* name;
    const char* options;
  };
  // One clip a passage, and passages joined with the silences between them cut short.
  for (const Case& c : {Case{"auto", kAuto}, Case{"15-40 s", kJoined}}) {
    SCOPED_TRACE(c.name);
    const auto clips = clips_of(talk.video, dir.path() / c.name, c.options);
    ASSERT_FALSE(clips.empty());
    double loudest = -120;
    for (const auto& clip : clips)
      for (const auto& [start, end] : stretches_of(clip))
        for (const double cut : {start, end}) {
          // Within 60 ms of the cut the source is below -40 dBFS: no word is clipped.
          const double peak = peak_db(talk.video, cut - 0.06, cut + 0.06);
          loudest = std::max(loudest, peak);
          EXPECT_LT(peak, -40) << "cut at " << cut << " of " << clip.dump();
        }
    RecordProperty(std::string(c.name) + " loudest sound within 60 ms of a cut (dBFS)", display_to_string(loudest));
  }
}

// Music under the talk (12 dB below the voice) that plays on alone before, between and after
// the passages, as over B-roll.
const BuiltTalk& talk_over_a_music_bed() {
  static const BuiltTalk talk = built_talk(
      "music-bed",
      {{TalkPiece::Music, 5, "", -12},
       {TalkPiece::Speech, 0,
        "Welcome back. Today we look at a clip with music under the voice. The music goes on before the first word "
        "and after the last one, and the clip should still start and end on the talk.",
        -12},
       {TalkPiece::Music, 4, "", -12},
       {TalkPiece::Speech, 0,
        "Here is the second part. It is a little shorter, and it ends on a full sentence like every other one.", -12},
       {TalkPiece::Music, 4, "", -12}});
  return talk;
}

TEST(SpeechEdges, OverAMusicBedAClipStartsOnTheFirstWordAndEndsAfterTheLastSentence) {
  const BuiltTalk& talk = talk_over_a_music_bed();
  std::vector<TalkPart> passages;
  for (const auto& part : talk.parts)
    if (part.speech) passages.push_back(part);
  TempDir dir;
  const auto clips = clips_of(talk.video, dir.path() / "auto", kAuto);
  ASSERT_EQ(clips.size(), passages.size()) << "one clip for each passage";
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.dump());
    const double start = clip["start"].get<double>();
    const double end = clip["end"].get<double>();
    const auto held = std::find_if(passages.begin(), passages.end(),
                                   [&](const TalkPart& part) { return part.start < end && part.end > start; });
    ASSERT_NE(held, passages.end());
    RecordProperty("clip " + clip["clip"].dump() + " lead-in, tail (s)",
                   display_to_string(held->start - start) + ", " + display_to_string(end - held->end));
    EXPECT_GE(start, held->start - 0.45) << "at most about 0.4 s of music before the first word";
    EXPECT_LE(start, held->start + 0.02) << "the first word is whole";
    EXPECT_GE(end, held->end - 0.02) << "the last sentence is whole";
    EXPECT_LE(end, held->end + 1.2) << "and the music after it is not kept long";
  }
}

}  // namespace
}  // namespace tarvoni::testing
