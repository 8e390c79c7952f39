// The stand-in worker's merge, Quality Gate and live search: the merge's filter graph and
// length, the reading of ffmpeg's measurements, the verdict rules, and the search results.
#include <gtest/gtest.h>

#include <functional>

#include "worker/live/clip_merge.hpp"
#include "worker/live/livestream_search.hpp"
#include "worker/live/quality_gate.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::worker {
namespace {

// Feeds hand-written values to the functions behind the merge, the clip assessment and the live
// search, and compares what they return. The merge tests build their clips with input(), whose
// empty transition leaves the joint to the transition given for the whole merge. The assessment is
// tested in two halves: log lines become seconds and loudness, then separately filled ClipFacts
// become a verdict, so a failure points to the half that broke. The last test starts the worker
// program itself and checks its exit code and error text.
MergeInput input(double duration, bool audio = true, std::string transition = "") {
  MergeInput in;
  in.item.path = "/clips/x.mp4";
  in.item.transition = std::move(transition);
  in.duration = duration;
  in.has_audio = audio;
  return in;
}

TEST(MergeGraph, LengthAndJointsFollowTheTransitions) {
  struct Case {
    std::string name;
    std::vector<MergeInput> inputs;
    std::string transition;
    double length;
    int fades;
    int cuts;
  };
  // Clip lengths add up and each fade overlaps its two clips, by 0.5 s when they are long enough:
  // 2 + 3 + 4 is 9 with cuts, 9 - 2 * 0.5 = 8 with two fades and 8.5 with one. In the last row
  // half of the 0.4 s clip caps the fade at 0.2 s, so 1.0 becomes 0.8.
  const std::vector<Case> cases{
      {"one clip", {input(3)}, "fade", 3, 0, 0},
      {"cuts", {input(2), input(3), input(4)}, "cut", 9, 0, 2},
      {"fades", {input(2), input(3), input(4)}, "fade", 8, 2, 0},
      {"a clip's own transition wins", {input(2), input(3, true, "cut"), input(4, true, "fade")}, "fade", 8.5, 1, 1},
      // A fade never takes more than half of either clip next to it.
      {"short clips fade shorter", {input(0.6), input(0.4)}, "fade", 0.8, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MergeGraph graph = build_merge_graph(c.inputs, c.transition, 320, 240, false);
    EXPECT_NEAR(graph.duration, c.length, 1e-9);
    // Counts how often a filter name occurs in the graph. "acrossfade=" does not contain "xfade=",
    // so the picture and sound counts stay apart.
    auto count = [&](const std::string& what) {
      int n = 0;
      for (auto at = graph.filter.find(what); at != std::string::npos; at = graph.filter.find(what, at + 1)) ++n;
      return n;
    };
    // A fade needs a picture filter and a sound filter at the same joint. If the two counts
    // differed, sound and picture would drift apart by the length of a fade.
    EXPECT_EQ(count("xfade="), c.fades);
    EXPECT_EQ(count("acrossfade="), c.fades);
    EXPECT_EQ(count("concat=n=2"), c.cuts);
    // Both output labels must be there even for a single clip, which has no joint to produce them.
    EXPECT_NE(graph.filter.find("[vout]"), std::string::npos);
    EXPECT_NE(graph.filter.find("[aout]"), std::string::npos);
  }
}

TEST(MergeGraph, FramingSoundAndNormalisation) {
  std::vector<MergeInput> inputs{input(2), input(3, false)};
  // Only the first clip is set to fill. The second keeps its default framing, so one graph shows
  // both ways: fill scales up and crops, the other scales down and pads.
  inputs[0].item.layout = "fill";
  inputs[0].item.crop_zoom = 2;
  inputs[0].item.audio_gain_db = -6;
  const MergeGraph plain = build_merge_graph(inputs, "cut", 320, 240, false);
  EXPECT_NE(plain.filter.find("[0:v]crop=w='iw/2.000'"), std::string::npos) << plain.filter;
  EXPECT_NE(plain.filter.find("force_original_aspect_ratio=increase,crop=320:240"), std::string::npos);
  EXPECT_NE(plain.filter.find("force_original_aspect_ratio=decrease,pad=320:240"), std::string::npos);
  EXPECT_NE(plain.filter.find("volume=-6.000dB"), std::string::npos);
  EXPECT_EQ(plain.filter.find("[1:a]"), std::string::npos);  // the silent clip gets generated silence
  EXPECT_NE(plain.filter.find("anullsrc"), std::string::npos);
  EXPECT_EQ(plain.filter.find("loudnorm"), std::string::npos);
  EXPECT_NE(build_merge_graph(inputs, "cut", 320, 240, true).filter.find("loudnorm=I=-14"), std::string::npos);
}

// The first item gives values that need care, the second leaves most members out. A null end reads
// as no end, a crop_zoom of 9 is held to 3, and a missing layout becomes "fit".
TEST(MergeItems, ReadFromTheHostsList) {
  auto items = parse_merge_items(
      R"([{"path":"/a.mp4","start":1,"end":null,"layout":"fill","transition":"","crop_zoom":9,"audio_gain_db":-3},)"
      R"({"path":"/b.mp4","end":4.5}])");
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].start, 1);
  EXPECT_FALSE((*items)[0].end);
  EXPECT_EQ((*items)[0].crop_zoom, 3);
  EXPECT_EQ((*items)[1].end, 4.5);
  EXPECT_EQ((*items)[1].layout, "fit");
  // An empty list, an object in place of a list, an item without a path and text that is not JSON
  // are each refused with an error, not read as an empty merge.
  for (const char* bad : {"[]", "{}", "[{\"start\":1}]", "not json"}) EXPECT_FALSE(parse_merge_items(bad)) << bad;
}

// The parser keeps state between lines, so their order matters. The two black stretches add up to
// 1.5 + 0.5 = 2.0. The first freeze is reported by both a duration and an end line but counts
// once, and the Threshold line must not replace the loudness read from "I:".
TEST(Assessment, FfmpegsMeasurementsAreRead) {
  AssessmentLogParser parser;
  for (const char* line : {
           "[blackdetect @ 0x1] black_start:0 black_end:1.5 black_duration:1.5",
           "[blackdetect @ 0x1] black_start:4 black_end:4.5 black_duration:0.5",
           "[freezedetect @ 0x2] lavfi.freezedetect.freeze_start: 2",
           "[freezedetect @ 0x2] lavfi.freezedetect.freeze_duration: 2.5",
           "[freezedetect @ 0x2] lavfi.freezedetect.freeze_end: 4.5",
           "[freezedetect @ 0x2] lavfi.freezedetect.freeze_start: 8",
           "[Parsed_ebur128_0 @ 0x3] Summary:",
           "",
           "  Integrated loudness:",
           "    I:         -21.8 LUFS",
           "    Threshold: -31.8 LUFS",
           "  Loudness range:",
           "    LRA:         0.0 LU",
       })
    parser.feed(line);
  // Gives the parser the clip's length, which closes the freeze that began at 8 and has no end
  // line: 10 - 8 = 2 s, added to the earlier 2.5.
  parser.finish(10);
  EXPECT_DOUBLE_EQ(parser.black_seconds(), 2.0);
  EXPECT_DOUBLE_EQ(parser.frozen_seconds(), 4.5);  // 2.5, and the open one to the end
  EXPECT_EQ(parser.integrated_lufs(), -21.8);
}

TEST(Assessment, TheVerdictFollowsTheFacts) {
  // The baseline passes every check. Each later row changes one aspect of it, so a lost point can
  // only come from the check that row names.
  const ClipFacts good{30, 1080, 1920, true, -14.0, 0, 0};
  struct Case {
    std::string name;
    ClipFacts facts;
    std::optional<double> candidate;
    std::string verdict;
    double score;
    std::string check;
    std::string status;
  };
  // Works on a copy, so a change made for one row does not carry over into the next.
  auto with = [&](const std::function<void(ClipFacts&)>& change) {
    ClipFacts facts = good;
    change(facts);
    return facts;
  };
  // In these rows a failed check costs 35 points and rejects the clip, while a warning costs 10
  // and asks for review. A candidate score of 50 lowers the clip from 100 to 80 but leaves the
  // verdict at pass.
  const std::vector<Case> cases{
      {"good", good, std::nullopt, "pass", 100, "duration", "pass"},
      {"good, weak candidate", good, 50, "pass", 80, "loudness", "pass"},
      {"too short", with([](ClipFacts& f) { f.duration = 3; }), std::nullopt, "reject", 65, "duration", "fail"},
      {"long", with([](ClipFacts& f) { f.duration = 200; }), std::nullopt, "review", 90, "duration", "warn"},
      {"small", with([](ClipFacts& f) {
         f.width = 640;
         f.height = 360;
       }),
       std::nullopt, "reject", 65, "resolution", "fail"},
      {"under 720p", with([](ClipFacts& f) {
         f.width = 854;
         f.height = 480;
       }),
       std::nullopt, "review", 90, "resolution", "warn"},
      {"quiet", with([](ClipFacts& f) { f.integrated_lufs = -35; }), std::nullopt, "review", 90, "loudness", "warn"},
      // A silent track is a quiet one to review, not a broken clip.
      {"silent", with([](ClipFacts& f) { f.integrated_lufs = std::nullopt; }), std::nullopt, "review", 90, "loudness",
       "warn"},
      {"all but silent", with([](ClipFacts& f) { f.integrated_lufs = -75; }), std::nullopt, "review", 90, "loudness",
       "warn"},
      {"no sound", with([](ClipFacts& f) {
         // Without an audio track there is no loudness to measure, so both facts change together.
         // The result is still a warning, as for a silent track.
         f.has_audio = false;
         f.integrated_lufs = std::nullopt;
       }),
       std::nullopt, "review", 90, "loudness", "warn"},
      {"black", with([](ClipFacts& f) { f.black_seconds = 7; }), std::nullopt, "reject", 65, "black_frames", "fail"},
      {"some black", with([](ClipFacts& f) { f.black_seconds = 1; }), std::nullopt, "review", 90, "black_frames",
       "warn"},
      {"frozen", with([](ClipFacts& f) { f.frozen_seconds = 10; }), std::nullopt, "reject", 65, "frozen_frames",
       "fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json verdict = assess_clip_facts(c.facts, c.candidate);
    EXPECT_EQ(verdict["verdict"], c.verdict);
    EXPECT_DOUBLE_EQ(verdict["score"].get<double>(), c.score);
    EXPECT_EQ(verdict["candidate_score"], c.candidate ? Json(*c.candidate) : Json(nullptr));
    // Without this flag, a check missing from the list would skip the status comparison and the
    // row would pass unnoticed.
    bool found = false;
    for (const auto& check : verdict["checks"]) {
      if (check["name"] != c.check) continue;
      found = true;
      EXPECT_EQ(check["status"], c.status);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(verdict["checks"].size(), 5u);
  }
}

TEST(LiveSearch, TheAddressCarriesTheQueryEncoded) {
  // The ampersand has to become %26, otherwise it would end the query and start a new parameter.
  // The space becomes %20.
  EXPECT_EQ(live_search_address("a b&c"), "https://www.youtube.com/results?search_query=a%20b%26c&sp=EgJAAQ%253D%253D");
  // An answer without any entries gives an empty array, not null or an error, so a caller can
  // always loop over it.
  EXPECT_EQ(live_search_results(Json::object(), 5), Json::array());
}

TEST(LiveClipModes, TheProgramRefusesAMergeWithoutItsFolders) {
  testing::WorkerSession session({"--merge-clips", "[]", "--merge-name", "x"});
  EXPECT_EQ(session.finish(), 1);
  EXPECT_NE(session.stderr_text().find("--output-dir"), std::string::npos) << session.stderr_text();
  // All the options are given here, so the failure comes from the clip path, which does not exist.
  testing::WorkerSession missing({"--assess-clip", "/no/such/clip.mp4", "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe"});
  EXPECT_EQ(missing.finish(), 1);
  EXPECT_NE(missing.stderr_text().find("File bukan video"), std::string::npos) << missing.stderr_text();
}

}  // namespace
}  // namespace tarvoni::worker
