// The worker's own clip choice on a real talk (tests/fixtures/speech): clips cut on speech, with
// a short lead-in and tail and no dead air, measured in the rendered files with silencedetect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/json.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

struct TalkRun {
  std::vector<Json> clips;
  std::vector<std::string> warnings;
};

TalkRun clip_job_on_talk(const fs::path& output, const std::string& options) {
  WorkerSession session({"--input-path",    talk_fixture_video().string(),
                         "--job-id",        "job_speech_cut",
                         "--output-dir",    output.string(),
                         "--temp-dir",      (output / "cache").string(),
                         "--model-dir",     (output / "models").string(),
                         "--ffmpeg",        "ffmpeg",
                         "--ffprobe",       "ffprobe",
                         "--clip-count",    "5",
                         "--clip-duration", "60",
                         "--options-json",  options});
  EXPECT_EQ(session.finish(), 0) << session.stderr_text();
  TalkRun run;
  run.clips = session.of_type("clip_ready");
  for (const auto& warning : session.of_type("warning")) run.warnings.push_back(warning.value("message", ""));
  return run;
}

TEST(SpeechCut, EveryClipIsOnePassageFromItsFirstWordToItsLastWithoutDeadAir) {
  const auto parts = talk_fixture_parts();
  TempDir dir;
  struct Case {
    const char* name;
    std::string options;
    std::size_t passages;  // the spoken passages that give a clip, in time order
    std::string warning;
  };
  const Case cases[] = {
      // "Auto": every spoken passage, each as long as it is (the source is shorter than a clip).
      {"auto", R"({"output_preset":"tiktok","subtitle_mode":"off"})", 3, "3 momen ditemukan dari 5 yang diminta."},
      // 15-40 s: the two passages long enough; the 4 s one is joined with its neighbour, the
      // silence between them cut short, rather than filled with silence.
      {"15-40 s",
       R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom","custom_min_duration":15,"custom_max_duration":40})",
       2, "2 momen ditemukan dari 5 yang diminta."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TalkRun run = clip_job_on_talk(dir.path() / c.name, c.options);
    ASSERT_EQ(run.clips.size(), c.passages);
    EXPECT_NE(std::find(run.warnings.begin(), run.warnings.end(), c.warning), run.warnings.end());
    std::vector<std::size_t> passages;
    for (const auto& clip : run.clips) {
      SCOPED_TRACE(clip.dump());
      // Each stretch the clip keeps (one, or a few joined with the silence between them cut
      // short) holds exactly one passage, and it is speech, held whole.
      std::vector<std::pair<double, double>> stretches;
      if (clip.contains("kept_spans"))
        for (const auto& span : clip["kept_spans"])
          stretches.emplace_back(span["start"].get<double>(), span["end"].get<double>());
      else
        stretches.emplace_back(clip["start"].get<double>(), clip["end"].get<double>());
      for (std::size_t k = 0; k < stretches.size(); ++k) {
        const auto [start, end] = stretches[k];
        std::vector<std::size_t> held;
        for (std::size_t i = 0; i < parts.size(); ++i)
          if (parts[i].start < end && parts[i].end > start) held.push_back(i);
        ASSERT_EQ(held.size(), 1u) << "two passages in one stretch, or none";
        const auto& part = parts[held[0]];
        EXPECT_TRUE(part.speech) << "music without speech";
        EXPECT_GE(start, part.start - 0.6) << "the stretch starts at most 0.6 s before its first word";
        EXPECT_LE(start, part.start + 0.05) << "nor after it";
        EXPECT_GE(end, part.end) << "the last word is kept";
        EXPECT_LE(end, part.end + 1.5) << "at most 1.5 s after the last word";
        passages.push_back(held[0]);
      }

      // The rendered file, measured.
      const SilenceMap sound = silences_of(clip["path"].get<std::string>());
      EXPECT_NEAR(sound.duration, clip["duration"].get<double>(), 0.3);
      EXPECT_LE(sound.lead_in(), 0.6);
      EXPECT_LE(sound.tail(), 1.5);
      EXPECT_LE(sound.longest_inner(), 1.5);
    }
    std::sort(passages.begin(), passages.end());
    EXPECT_EQ(std::adjacent_find(passages.begin(), passages.end()), passages.end()) << "one clip per passage";
  }
}

// The share of [start, end) that lies in the talk's spoken passages.
double speech_share(const std::vector<TalkPart>& parts, double start, double end) {
  double spoken = 0;
  for (const auto& part : parts)
    if (part.speech) spoken += std::max(0.0, std::min(end, part.end) - std::max(start, part.start));
  return end > start ? spoken / (end - start) : 0.0;
}

// A talk that opens with music louder than its speech and has a chord interlude at speech level.
const BuiltTalk& talk_with_music() {
  static const BuiltTalk talk = built_talk(
      "talk-with-music",
      {{TalkPiece::Music, 8, ""},
       {TalkPiece::Silence, 0.5, ""},
       {TalkPiece::Speech, 0,
        "Welcome back to the show. Today we talk about how to find the moment in a long video that people want to "
        "watch. It is the part where someone says something new."},
       {TalkPiece::Silence, 1, ""},
       {TalkPiece::Chords, 8, ""},
       {TalkPiece::Silence, 0.7, ""},
       {TalkPiece::Speech, 0,
        "Here is the second part. Cut from the first word to the last one, and keep the pauses short, so the clip "
        "moves along."},
       {TalkPiece::Silence, 1, ""},
       {TalkPiece::Music, 6, ""}});
  return talk;
}

TEST(SpeechCut, MusicAtOrAboveTheLevelOfSpeechNeverMakesOrLeadsAClipOrAHighlightSegment) {
  const BuiltTalk& talk = talk_with_music();
  TempDir dir;
  struct Case {
    const char* name;
    std::string options;
  };
  const Case cases[] = {
      {"auto", R"({"output_preset":"tiktok","subtitle_mode":"off"})"},
      {"5-40 s",
       R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom","custom_min_duration":5,"custom_max_duration":40})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerSession session({"--input-path",    talk.video.string(),
                           "--job-id",        "job_music_talk",
                           "--output-dir",    (dir.path() / c.name).string(),
                           "--temp-dir",      (dir.path() / "cache").string(),
                           "--model-dir",     (dir.path() / "models").string(),
                           "--ffmpeg",        "ffmpeg",
                           "--ffprobe",       "ffprobe",
                           "--clip-count",    "5",
                           "--clip-duration", "60",
                           "--options-json",  c.options});
    ASSERT_EQ(session.finish(), 0) << session.stderr_text();
    const auto clips = session.of_type("clip_ready");
    ASSERT_EQ(clips.size(), 2u) << "one clip for each spoken passage";
    for (const auto& clip : clips) {
      const double start = clip["start"].get<double>();
      const double end = clip["end"].get<double>();
      const double share = speech_share(talk.parts, start, end);
      EXPECT_GE(share, 0.8) << clip.dump();
      RecordProperty(std::string(c.name) + " speech share of clip " + clip["clip"].dump(), display_to_string(share));
      // Brought to the target loudness, whatever music lies around the speech.
      const double lufs = integrated_lufs(clip["path"].get<std::string>());
      EXPECT_NEAR(lufs, -14, 1.0) << clip.dump();
      RecordProperty(std::string(c.name) + " LUFS of clip " + clip["clip"].dump(), display_to_string(lufs));
    }
  }

  // The Highlight of the same talk: every segment is speech.
  WorkerSession reel({"--input-path",
                      talk.video.string(),
                      "--job-id",
                      "job_music_reel",
                      "--output-dir",
                      (dir.path() / "reel").string(),
                      "--temp-dir",
                      (dir.path() / "cache").string(),
                      "--model-dir",
                      (dir.path() / "models").string(),
                      "--ffmpeg",
                      "ffmpeg",
                      "--ffprobe",
                      "ffprobe",
                      "--clip-count",
                      "1",
                      "--clip-duration",
                      "60",
                      "--options-json",
                      R"({"highlight_reel":true,"highlight_total_min_seconds":10,"highlight_total_max_seconds":40,)"
                      R"("highlight_clip_min_seconds":3,"highlight_clip_max_seconds":12})",
                      "--highlight-reel",
                      "--highlight-inputs",
                      Json::array({talk.video.string()}).dump()});
  ASSERT_EQ(reel.finish(), 0) << reel.stderr_text();
  const Json done = reel.events().back();
  ASSERT_EQ(done.value("type", ""), "job_completed") << done.dump();
  const Json& segments = done["segment_mapping"]["segments"];
  ASSERT_FALSE(segments.empty());
  // A segment is a few seconds of speech with its lead-in and tail: never music alone, mostly speech.
  for (const auto& segment : segments)
    EXPECT_GE(speech_share(talk.parts, segment["source_start"].get<double>(), segment["source_end"].get<double>()), 0.6)
        << segment.dump();
}

// A talk of three passages of about 11-12 s with 3 s of silence between them.
const BuiltTalk& three_passage_talk() {
  static const BuiltTalk talk = built_talk(
      "three-passages",
      {{TalkPiece::Silence, 1, ""},
       {TalkPiece::Speech, 0,
        "Good morning and welcome. This week we look at how a short clip is made from a long recording, and why the "
        "first seconds matter more than anything else."},
       {TalkPiece::Silence, 3, ""},
       {TalkPiece::Speech, 0,
        "A viewer decides very quickly whether to stay. So the clip starts on a word, never on silence, and every "
        "pause that goes on too long is cut out."},
       {TalkPiece::Silence, 3, ""},
       {TalkPiece::Speech, 0,
        "Finally, the captions follow the words as they are spoken, so the clip can be watched without sound on a "
        "crowded train or late at night."},
       {TalkPiece::Silence, 1, ""}});
  return talk;
}

// Whether the source's sound is silence (below -40 dB, as silencedetect measured its parts)
// within 60 ms of `time`.
bool silent_around(const std::vector<TalkPart>& parts, double time) {
  for (const auto& part : parts)
    if (part.speech && time > part.start - 0.06 && time < part.end + 0.06) return false;
  return true;
}

// How far `time` lies from the nearest spoken passage (0 inside one), in seconds.
double speech_distance(const std::vector<TalkPart>& parts, double time) {
  double nearest = 1e9;
  for (const auto& part : parts)
    if (part.speech) nearest = std::min(nearest, std::max({0.0, part.start - time, time - part.end}));
  return nearest;
}

WorkerSession run_clip_job(const fs::path& video, const fs::path& output, const std::string& options) {
  return WorkerSession(clip_job_args(video, output, "job_joined", 5, 60, options));
}

TEST(SpeechCut, PassagesShorterThanTheMinimumAreJoinedWithTheSilenceBetweenThemCutShort) {
  const BuiltTalk& talk = three_passage_talk();
  TempDir dir;
  WorkerSession session = run_clip_job(
      talk.video, dir.path() / "job",
      R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom","custom_min_duration":15,"custom_max_duration":40})");
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const auto clips = session.of_type("clip_ready");
  ASSERT_FALSE(clips.empty());
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.dump());
    const double duration = clip["duration"].get<double>();
    EXPECT_GE(duration, 15 - 1e-3);
    EXPECT_LE(duration, 40 + 1e-3);
    ASSERT_TRUE(clip.contains("kept_spans"));
    const Json& spans = clip["kept_spans"];
    ASSERT_GE(spans.size(), 2u);
    double kept = 0;
    for (const auto& span : spans) kept += span["end"].get<double>() - span["start"].get<double>();
    EXPECT_NEAR(kept, duration, 2e-3);
    // Every cut lies in silence.
    for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
      RecordProperty("clip " + clip["clip"].dump() + " cut " + std::to_string(k) + " from speech",
                     display_to_string(std::min(speech_distance(talk.parts, spans[k]["end"].get<double>()),
                                                speech_distance(talk.parts, spans[k + 1]["start"].get<double>()))));
      EXPECT_TRUE(silent_around(talk.parts, spans[k]["end"].get<double>())) << "cut " << k;
      EXPECT_TRUE(silent_around(talk.parts, spans[k + 1]["start"].get<double>())) << "cut " << k;
    }
    // The file: as long as its stretches, and no pause in it longer than a natural one.
    const SilenceMap sound = silences_of(clip["path"].get<std::string>());
    EXPECT_NEAR(sound.duration, duration, 0.15);
    EXPECT_LE(sound.longest_inner(), 0.6);
    RecordProperty(
        "clip " + clip["clip"].dump() + " length",
        display_to_string(duration) + " s, longest inner silence " + display_to_string(sound.longest_inner()) + " s");
  }

  // A re-render of the first clip over its own range, as the Edit Workspace asks for it, keeps
  // the same stretches and gives the same clip.
  const Json& first = clips.front();
  const fs::path metadata = fs::path(first["path"].get<std::string>()).parent_path() / "metadata.json";
  WorkerSession rerender({"--adjust-timing", metadata.string(), "--clip-index", "1", "--start",
                          display_to_string(first["start"].get<double>()), "--end",
                          display_to_string(first["end"].get<double>()), "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe"});
  ASSERT_EQ(rerender.finish(), 0) << rerender.stderr_text();
  const Json stored = parse_json(read_text(metadata)).value()["clips"][0];
  EXPECT_EQ(stored["kept_spans"], first["kept_spans"]);
  EXPECT_NEAR(stored["duration"].get<double>(), first["duration"].get<double>(), 1e-3);
  const SilenceMap again = silences_of(stored["path"].get<std::string>());
  EXPECT_NEAR(again.duration, first["duration"].get<double>(), 0.15);
  EXPECT_LE(again.longest_inner(), 0.6);
  // Its sound evened out as the job's clips are (Audio enhancement is on by default).
  EXPECT_NEAR(integrated_lufs(stored["path"].get<std::string>()), -14, 1.0);
}

// Two passages of about 9 s with a music interlude 8 dB louder than the speech between them.
const BuiltTalk& talk_with_loud_interlude() {
  static const BuiltTalk talk = built_talk(
      "loud-interlude",
      {{TalkPiece::Silence, 1, ""},
       {TalkPiece::Speech, 0,
        "Before the break we looked at the opening seconds of a clip, and why a viewer who hears a word at once "
        "stays to hear the next one."},
       {TalkPiece::Silence, 2.5, ""},
       {TalkPiece::Music, 8, "", 8.0},
       {TalkPiece::Silence, 2.5, ""},
       {TalkPiece::Speech, 0,
        "After the break we turn to the ending, which should land on the last word and leave the viewer wanting "
        "to watch it all again."},
       {TalkPiece::Silence, 1, ""}});
  return talk;
}

// With Audio enhancement on, a clip of passages joined end to end comes out at -14 LUFS within
// 1 LU: what it leaves out between them (here music much louder than the speech) is not what is
// heard.
TEST(SpeechCut, AJoinedClipComesToTheTargetLoudness) {
  const BuiltTalk& talk = talk_with_loud_interlude();
  TempDir dir;
  WorkerSession session = run_clip_job(
      talk.video, dir.path() / "job",
      R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom","custom_min_duration":15,"custom_max_duration":40})");
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const auto clips = session.of_type("clip_ready");
  ASSERT_EQ(clips.size(), 1u) << "the two passages joined";
  const Json& clip = clips.front();
  ASSERT_EQ(clip.value("kept_spans", Json::array()).size(), 2u) << clip.dump();
  const TalkPart& music = talk.parts.at(1);
  ASSERT_FALSE(music.speech);
  EXPECT_LE(clip["kept_spans"][0]["end"].get<double>(), music.start) << "the music is left out";
  EXPECT_GE(clip["kept_spans"][1]["start"].get<double>(), music.end) << "the music is left out";
  const double lufs = integrated_lufs(clip["path"].get<std::string>());
  RecordProperty("joined clip LUFS", display_to_string(lufs));
  EXPECT_NEAR(lufs, -14, 1.0);
}

TEST(SpeechCut, LessSpeechThanTheMinimumGivesTheLongestPassageWithAWarning) {
  const BuiltTalk talk = built_talk(
      "eight-seconds-of-speech",
      {{TalkPiece::Silence, 4, ""},
       {TalkPiece::Speech, 0, "This is all there is to hear in this video, one short passage and then silence."},
       {TalkPiece::Silence, 8, ""}});
  TempDir dir;
  WorkerSession session = run_clip_job(
      talk.video, dir.path() / "job",
      R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom","custom_min_duration":15,"custom_max_duration":40})");
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const auto clips = session.of_type("clip_ready");
  ASSERT_EQ(clips.size(), 1u);
  const auto& part = talk.parts.front();
  EXPECT_LE(clips[0]["start"].get<double>(), part.start);
  EXPECT_GE(clips[0]["end"].get<double>(), part.end);
  bool warned = false;
  for (const auto& warning : session.of_type("warning"))
    warned |= warning.value("message", "")
                  .starts_with("Ucapan di video ini lebih pendek dari durasi minimum klip (15 detik)");
  EXPECT_TRUE(warned);
}

TEST(SpeechCut, ATrimReRenderKeepsTheJobsCaptionLook) {
  TempDir dir;
  WorkerSession job = run_clip_job(
      talk_fixture_video(), dir.path() / "job",
      R"({"output_preset":"tiktok","subtitle_mode":"off","subtitle_font":"Anton","subtitle_color":"#FFFF00",)"
      R"("subtitle_position":"top","subtitle_animation":"pop"})");
  ASSERT_EQ(job.finish(), 0) << job.stderr_text();
  const auto clips = job.of_type("clip_ready");
  ASSERT_FALSE(clips.empty());
  const Json& clip = clips.front();
  const fs::path metadata = fs::path(clip["path"].get<std::string>()).parent_path() / "metadata.json";
  const double start = clip["start"].get<double>() + 0.5;
  const double end = clip["end"].get<double>() - 0.5;
  const std::string cues =
      Json::array({Json{{"id", "c1"}, {"start", start + 0.2}, {"end", start + 2}, {"text", "Halo semua"}}}).dump();
  WorkerSession trim({"--adjust-timing", metadata.string(), "--clip-index", "1", "--start", display_to_string(start),
                      "--end", display_to_string(end), "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe", "--subtitle-cues",
                      cues});
  ASSERT_EQ(trim.finish(), 0) << trim.stderr_text();
  const Json stored = parse_json(read_text(metadata)).value()["clips"][0];
  ASSERT_TRUE(stored.contains("subtitle_path")) << stored.dump();
  const std::string ass = read_text(stored["subtitle_path"].get<std::string>());
  const auto style = ass.find("Style: Caption,");
  ASSERT_NE(style, std::string::npos) << ass;
  const std::string line = ass.substr(style, ass.find('\n', style) - style);
  EXPECT_TRUE(line.starts_with("Style: Caption,Anton,")) << line;
  EXPECT_NE(line.find("&H0000FFFF"), std::string::npos) << "yellow: " << line;
  // The caption sits at the top place: its line is placed at 14 % of the height.
  const auto res = ass.find("PlayResY: ");
  ASSERT_NE(res, std::string::npos) << ass;
  const double height = std::atof(ass.c_str() + res + 10);
  const auto pos = ass.find("\\pos(");
  ASSERT_NE(pos, std::string::npos) << ass;
  const double y = std::atof(ass.c_str() + ass.find(',', pos) + 1);
  EXPECT_NEAR(y / height, 0.14, 0.02) << "at the top: " << ass;
  EXPECT_NE(ass.find("\\fscx80\\fscy80\\t("), std::string::npos) << "the pop animation: " << ass;
}

}  // namespace
}  // namespace tarvoni::testing
