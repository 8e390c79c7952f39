// Parties aligned by their sound: two live buffers of one speech recording, one of them later by
// a known offset (and with its own clock), cut into ten-second segments as the stream reader cuts
// them; the alignment finds the offset, and a Party Clip rendered from them plays in step and
// carries subtitles when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/process.hpp"
#include "support/fake_ai_service.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"
#include "worker/live/party_director.hpp"
#include "worker/live/party_sync.hpp"
#include "worker/live/stream_buffer.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;

const fs::path kSpeech = fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/party/speech.ogg";
// Other speech, music and pauses, with nothing of the reference's recording in it.
const fs::path kOtherTalk = fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/speech/talk.mp4";
constexpr double kStreamSeconds = 64;

struct Recording {
  double delay = 0;              // seconds the stream shows the speech later than the reference does
  double clock = 0;              // its stream clock's start, in seconds after the reference's (0 or less)
  std::string noise;             // an amplitude of pink noise mixed in, when set
  bool speech = true;            // false: noise only
  double arrival = 0;            // seconds its segments were written later than real time says
  double join = 0;               // seconds into its stream the reader joined, in the middle of a
                                 // picture group: its clock starts there, its sound before its first
                                 // key frame
  fs::path recording = kSpeech;  // what it plays when `speech` is set
};

// A stream's rolling buffer of the speech (shifted, noisy), as ten-second MPEG-TS segments with
// a small moving picture. The newest segment's file time says when its end arrived, as for a
// stream read live: the reference's clock starts at `wall`.
std::shared_ptr<StreamBuffer> buffer_of(const fs::path& folder, const Recording& recording, double wall = 1.7e9) {
  fs::create_directories(folder);
  const double seconds = kStreamSeconds + recording.join;
  std::vector<std::string> argv{
      "ffmpeg", "-hide_banner", "-nostdin", "-v", "error",
      "-y",     "-f",           "lavfi",    "-i", "testsrc=size=160x90:rate=15:duration=" + std::to_string(seconds)};
  std::string audio;
  if (recording.speech) {
    argv.insert(argv.end(), {"-i", recording.recording.string()});
    const double delay = recording.delay;
    audio = delay >= 0 ? "[1:a]adelay=" + std::to_string(std::lround(delay * 1000)) + ":all=1"
                       : "[1:a]atrim=start=" + std::to_string(-delay) + ",asetpts=PTS-STARTPTS";
    audio += ",aresample=48000,apad";
  } else {
    audio = "anullsrc=r=48000:cl=mono";
  }
  if (!recording.noise.empty()) {
    audio += "[speech];anoisesrc=color=pink:r=48000:a=" + recording.noise +
             "[noise];[speech][noise]amix=inputs=2:duration=first:normalize=0";
  }
  audio += ",atrim=duration=" + std::to_string(seconds) + "[a]";
  argv.insert(argv.end(), {"-filter_complex", audio, "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset",
                           "ultrafast", "-g", recording.join > 0 ? "60" : "15", "-c:a", "aac", "-ac", "1"});
  const std::vector<std::string> segmenter = segment_output(folder / "list.csv", folder);
  std::vector<std::vector<std::string>> runs;
  if (recording.join > 0) {
    // The whole stream with four-second picture groups, then what a reader joining at `join`
    // gets: the sound from there, the pictures from the next key frame, cut as the reader cuts.
    const std::string whole = (folder / "whole.ts").string();
    argv.insert(argv.end(), {"-f", "mpegts", whole});
    runs.push_back(argv);
    std::vector<std::string> cut{"ffmpeg", "-hide_banner", "-nostdin", "-v",  "error",
                                 "-y",     "-i",           whole,      "-ss", std::to_string(recording.join),
                                 "-c",     "copy"};
    cut.insert(cut.end(), segmenter.begin(), segmenter.end());
    runs.push_back(cut);
  } else {
    argv.insert(argv.end(), segmenter.begin(), segmenter.end());
    runs.push_back(argv);
  }
  for (const auto& run_argv : runs) {
    platform::ProcessOptions options;
    options.argv = run_argv;
    auto run = platform::run_to_end(options);
    EXPECT_TRUE(run && run->status.success()) << (run ? run->stderr_bytes : run.error().message());
  }
  // The list's times start where the reader joined.
  const double clock = recording.clock;
  auto buffer = std::make_shared<StreamBuffer>();
  std::size_t read = 0;
  double end = 0;
  fs::path newest;
  for (const auto& segment : read_segment_list(folder / "list.csv", folder, read)) {
    buffer->push({segment.path, segment.start - clock, segment.end - clock});
    end = segment.end - clock;
    newest = segment.path;
  }
  const auto written =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(wall + clock + recording.join + end + recording.arrival)));
  fs::last_write_time(newest, std::chrono::file_clock::from_sys(written));
  return buffer;
}

// Mono samples of a file's sound at 8 kHz.
std::vector<float> sound_of(const fs::path& file, double from = 0, double length = 1e6,
                            const std::vector<std::string>& format = {}) {
  platform::ProcessOptions options;
  options.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error"};
  options.argv.insert(options.argv.end(), format.begin(), format.end());
  options.argv.insert(options.argv.end(), {"-ss", std::to_string(from), "-t", std::to_string(length), "-i",
                                           file.string(), "-vn", "-ac", "1", "-ar", "8000", "-f", "f32le", "pipe:1"});
  auto run = platform::run_to_end(options);
  EXPECT_TRUE(run && run->status.success());
  std::vector<float> samples(run ? run->stdout_bytes.size() / sizeof(float) : 0);
  if (!samples.empty()) std::memcpy(samples.data(), run->stdout_bytes.data(), samples.size() * sizeof(float));
  return samples;
}

TEST(PartySync, MembersAreFoundAtTheirOffsetByTheirSound) {
  testing::TempDir temp;
  const auto reference = buffer_of(temp.path() / "ref", {});
  struct Case {
    std::string name;
    Recording member;
    double min_confidence;
  };
  const std::vector<Case> cases{
      {"0.3 s later", {0.3}, 0.5},
      {"1 s later", {1}, 0.5},
      {"3 s earlier, its clock 40 s ahead", {-3, -40}, 0.5},
      {"8 s later", {8}, 0.5},
      {"3 s later under loud noise", {3, 0, "0.25"}, 0.2},
      // A recording pushed whole, long after the reference: the wall clock misleads, the sound does not.
      {"1 s later, written 39 s late", {1, 0, "", true, 39}, 0.5},
      // A stream delivered in 4 s pieces: its newest piece came a whole piece late.
      {"3 s later, arriving in 4 s pieces", {.delay = 3, .arrival = 4}, 0.5},
      // Joined mid-picture-group, its first segment's sound starts before its first key frame;
      // the window reaches that segment.
      {"0.3 s later, joined 2.56 s into a picture group", {.delay = 0.3, .join = 2.56}, 0.5},
      {"3 s later, joined 1.28 s into a picture group, its newest piece 2.7 s late",
       {.delay = 3, .arrival = 2.7, .join = 1.28},
       0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto member = buffer_of(temp.path() / c.name, c.member);
    ToolRunner runner;
    auto sync = align_party({{"ref", reference}, {"m", member}}, {"ffmpeg", temp.path() / "work"}, runner);
    ASSERT_TRUE(sync) << sync.error();
    ASSERT_EQ(sync->members.size(), 2u);
    const auto& found = sync->members[1];
    EXPECT_TRUE(found.measured);
    EXPECT_NEAR(found.latency, c.member.delay + c.member.arrival, 0.04);
    EXPECT_NEAR(found.clock_offset, c.member.delay - c.member.clock - c.member.join, 0.04);
    EXPECT_GE(found.confidence, c.min_confidence);
    ASSERT_TRUE(found.residual_p95.has_value());
    EXPECT_LE(*found.residual_p95, 0.1);
    EXPECT_NE(sync->quality, "UNVERIFIED");
    if (c.member.noise.empty()) {
      EXPECT_EQ(sync->quality, "GOOD") << sync->hint;
    }
    EXPECT_FALSE(fs::exists(temp.path() / "work"));
  }
}

// A member without the reference's sound (noise only, a talk of its own with pauses and music,
// or no sound track) is not moved by a chance match: it stays at the clocks' estimate and the
// party says it is unverified.
TEST(PartySync, AMemberWithoutTheSharedSoundStaysUnverified) {
  testing::TempDir temp;
  const auto reference = buffer_of(temp.path() / "ref", {});
  constexpr const char* kUnmatched =
      "Audio stream tidak cocok dengan stream referensi; offset memakai perkiraan waktu tiba.";
  struct Case {
    std::string name;
    Recording member;
    bool has_audio;
    // Sound that was there but does not match is not "not enough sound".
    std::string hint;
  };
  const std::vector<Case> cases{
      {"noise", {0, -2, "0.3", false}, true, kUnmatched},
      {"another talk", {.clock = -2, .recording = kOtherTalk}, true, kUnmatched},
      {"no sound track",
       {0, -2, "0.3", false},
       false,
       "Audio stream belum cukup untuk diselaraskan; offset memakai perkiraan waktu tiba."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto member = buffer_of(temp.path() / c.name, c.member);
    ToolRunner runner;
    auto sync = align_party({{"ref", reference}, {"m", member, c.has_audio}}, {"ffmpeg", temp.path() / "work"}, runner);
    ASSERT_TRUE(sync) << sync.error();
    EXPECT_FALSE(sync->members[1].measured);
    EXPECT_LT(sync->members[1].confidence, 0.2);
    EXPECT_NEAR(sync->members[1].clock_offset, 2, 0.01);
    EXPECT_EQ(sync->quality, "UNVERIFIED");
    EXPECT_EQ(sync->hint, c.hint);
  }
}

// A director over two streams of the speech, "b" 3 s later than "a" unless told otherwise,
// rendering into `out`.
class PartyOfTwo {
 public:
  explicit PartyOfTwo(const fs::path& folder, const Recording& b = {3})
      : folder_(folder),
        streams_{{"a", {"a", "https://twitch.tv/a", true, "A", "", 160, 90, true, buffer_of(folder / "a", {})}},
                 {"b", {"b", "https://twitch.tv/b", true, "B", "", 160, 90, true, buffer_of(folder / "b", b)}}} {}

  PartyDirector& director() { return director_; }
  // The stream's buffer from now on, as its reader delivers it.
  void rebuffer(const std::string& id, std::shared_ptr<const StreamBuffer> buffer) {
    std::lock_guard lock(mutex_);
    streams_.at(id).buffer = std::move(buffer);
  }
  std::optional<Json> last_of(const std::string& type) {
    std::lock_guard lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if ((*it)["type"] == type) return *it;
    return std::nullopt;
  }
  std::size_t count_of(const std::string& type) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(), [&](const Json& event) { return event["type"] == type; }));
  }
  // Creates the party and waits for its candidate.
  Json candidate() {
    director_.handle("create_party", {{"party_id", "p1"}, {"name", "Duo"}, {"stream_ids", {"a", "b"}}});
    EXPECT_TRUE(testing::eventually([&] { return last_of("party_candidate").has_value(); }, std::chrono::seconds(30)));
    return last_of("party_candidate").value_or(Json{{"candidate", Json::object()}})["candidate"];
  }
  // Renders the candidate and waits for its end: the finished candidate, or nothing.
  std::optional<Json> render(Json command) {
    const std::size_t before = count_of("party_clip_ready") + count_of("party_render_failed");
    command["party_id"] = "p1";
    command["candidate_id"] = "p1-1";
    director_.handle("render_party_candidate", command);
    EXPECT_TRUE(
        testing::eventually([&] { return count_of("party_clip_ready") + count_of("party_render_failed") > before; },
                            std::chrono::seconds(300)));
    auto failed = last_of("party_render_failed");
    EXPECT_FALSE(failed) << failed->dump();
    if (failed) return std::nullopt;
    return last_of("party_clip_ready")->at("candidate");
  }

 private:
  fs::path folder_;
  std::map<std::string, PartyStream> streams_;
  std::mutex mutex_;
  std::vector<Json> events_;
  PartyDirector director_{[this](const Json& event) {
                            std::lock_guard lock(mutex_);
                            events_.push_back(event);
                          },
                          [this](const std::string& id) -> std::optional<PartyStream> {
                            std::lock_guard lock(mutex_);
                            return streams_.at(id);
                          },
                          PartyRenderTools{"ffmpeg", folder_ / "work", [this] { return (folder_ / "out").string(); }}};
};

// A party of two streams 3 s apart: it reads its measured sync, and its Party Clip, whose second
// half takes the later stream's picture and sound, plays the speech in step from end to end.
TEST(PartySync, APartyClipOfStreamsThreeSecondsApartRendersInStep) {
  testing::TempDir temp;
  PartyOfTwo party(temp.path());
  const Json candidate = party.candidate();
  const Json sync = party.last_of("party_update")->at("party");
  EXPECT_EQ(sync["status"], "ready");
  EXPECT_EQ(sync["sync_quality"], "GOOD");
  EXPECT_NEAR(sync["members"][1]["sync_offset"].get<double>(), 3, 0.04);
  EXPECT_GT(sync["members"][1]["sync_confidence"].get<double>(), 0.5);
  EXPECT_EQ(candidate["quality_status"], "pass");
  // Each source has a file of its own for the Edit Workspace, holding the speech in step at its
  // base offset: the same moment 3 s later in the later stream.
  ASSERT_EQ(candidate["sources"].size(), 2u);
  const double base_a = candidate["sources"][0]["base_offset"];
  const double base_b = candidate["sources"][1]["base_offset"];
  EXPECT_NEAR(candidate["sources"][1]["sync_offset"].get<double>(), 3, 0.04);
  std::vector<SoundEnvelope> files;
  for (const auto& source : candidate["sources"]) {
    ASSERT_TRUE(source["path"].is_string()) << source.dump();
    const fs::path file = source["path"].get<std::string>();
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_LE(source["offset_adjust_min"].get<double>(), 0);
    EXPECT_GE(source["offset_adjust_min"].get<double>(), -source["base_offset"].get<double>());
    files.push_back(sound_envelope(sound_of(file), 8000));
  }
  auto between = match_envelopes(files[0], files[1], -20, 20);
  ASSERT_TRUE(between);
  EXPECT_NEAR(between->lag, base_b - base_a, 0.04);

  const Json timeline = Json::array({
      {{"start", 0},
       {"end", 15},
       {"layout", "pov_full"},
       {"source", "a"},
       {"sources", {"a"}},
       {"audio", {{"primary", "a"}}}},
      {{"start", 15},
       {"end", 30},
       {"layout", "pov_full"},
       {"source", "b"},
       {"sources", {"b"}},
       {"audio", {{"primary", "b"}}}},
  });
  auto rendered = party.render({{"timeline", timeline}, {"render_quality", "720p"}});
  ASSERT_TRUE(rendered);
  const fs::path clip = (*rendered)["path"].get<std::string>();

  // Each half of the clip against the reference's own file of the candidate: both sit where the
  // reference's offset puts them.
  const fs::path whole = candidate["sources"][0]["path"].get<std::string>();
  const auto recording = sound_envelope(sound_of(whole), 8000);
  for (const double from : {1.0, 16.0}) {
    SCOPED_TRACE(from);
    const auto half = sound_envelope(sound_of(clip, from, 13), 8000);
    auto match = match_envelopes(recording, half, -60, 0);
    ASSERT_TRUE(match);
    EXPECT_NEAR(-match->lag, base_a + from, 0.04);
  }
  party.director().handle("discard_party_candidate", {{"party_id", "p1"}, {"candidate_id", "p1-1"}});
  for (const auto& source : candidate["sources"]) EXPECT_FALSE(fs::exists(source["path"].get<std::string>()));
}

// The party card shows the offset the render applies, found by the sound, whether the member's
// newest piece arrived in time or in a late burst of a segmented stream. A re-sync that finds the
// member elsewhere moves the candidate not yet rendered by as much, and says so.
TEST(PartySync, TheCardShowsTheRendersOffsetAndAResyncMovesTheProposedCandidate) {
  testing::TempDir temp;
  PartyOfTwo party(temp.path(), {.delay = 3, .arrival = 2.7});
  const Json candidate = party.candidate();
  const Json first = party.last_of("party_update")->at("party");
  EXPECT_NEAR(first["members"][1]["sync_offset"].get<double>(), 3, 0.04);
  EXPECT_NEAR(candidate["sources"][1]["sync_offset"].get<double>(), 3, 0.04);
  const double base_before = candidate["sources"][1]["base_offset"];

  // The member's stream as it stands later: 0.4 s further behind.
  party.rebuffer("b", buffer_of(temp.path() / "b-later", {.delay = 3.4}));
  party.director().handle("resync_party", {{"party_id", "p1"}});
  ASSERT_TRUE(testing::eventually([&] { return party.count_of("party_candidate") == 2; }, std::chrono::seconds(30)));
  const Json update = party.last_of("party_update").value();
  EXPECT_EQ(update["party"]["status"], "ready");
  EXPECT_FALSE(update.value("activity", "").empty()) << update.dump();
  EXPECT_NEAR(update["party"]["members"][1]["sync_offset"].get<double>(), 3.4, 0.04);
  const Json moved = party.last_of("party_candidate")->at("candidate");
  EXPECT_EQ(moved["candidate_id"], "p1-1");
  EXPECT_EQ(moved["status"], "ready");
  EXPECT_EQ(moved["sources"][0]["base_offset"], candidate["sources"][0]["base_offset"]);
  EXPECT_NEAR(moved["sources"][1]["base_offset"].get<double>() - base_before, 0.4, 0.04);
  EXPECT_NEAR(moved["sources"][1]["sync_offset"].get<double>(), 3.4, 0.04);
  EXPECT_EQ(moved["sources"][1]["path"], candidate["sources"][1]["path"]);
  EXPECT_LE(moved["sources"][1]["offset_adjust_min"].get<double>(), 0);
  EXPECT_GE(moved["sources"][1]["offset_adjust_min"].get<double>(), -moved["sources"][1]["base_offset"].get<double>());
}

// A party whose member's sound does not match the reference's asks before its candidate renders,
// saying why; its default clip still gives the reaction the member's own sound.
TEST(PartySync, ADefaultPartyClipsReactionPlaysItsMembersSound) {
  testing::TempDir temp;
  PartyOfTwo party(temp.path(), {.noise = "0.3", .speech = false});
  const Json candidate = party.candidate();
  EXPECT_EQ(party.last_of("party_update")->at("party")["sync_quality"], "UNVERIFIED");
  EXPECT_EQ(candidate["quality_status"], "review");
  EXPECT_EQ(candidate["quality_reasons"],
            Json::array({"Audio stream tidak cocok dengan stream referensi; offset memakai perkiraan waktu tiba."}));
  const Json& reaction = candidate["timeline"].back();
  ASSERT_EQ(reaction["phase"], "REACTION");
  ASSERT_EQ(reaction["start"], 20.0);

  auto rendered = party.render({{"render_quality", "720p"}});
  ASSERT_TRUE(rendered);
  const fs::path clip = (*rendered)["path"].get<std::string>();
  const auto reaction_sound = sound_envelope(sound_of(clip, 21, 8), 8000);
  std::vector<std::optional<EnvelopeMatch>> against;
  for (const auto& source : candidate["sources"])
    against.push_back(
        match_envelopes(sound_envelope(sound_of(source["path"].get<std::string>()), 8000), reaction_sound, -60, 0));
  // The member's recording holds it where its base offset says; the reference's speech does not.
  ASSERT_TRUE(against[1]);
  EXPECT_GE(against[1]->confidence, 0.5);
  EXPECT_NEAR(-against[1]->lag, candidate["sources"][1]["base_offset"].get<double>() + 21, 0.04);
  if (against[0]) {
    EXPECT_LT(against[0]->confidence, 0.2);
  }
}

// A small grey picture of the clip at a time, for comparing two renders.
std::vector<unsigned char> picture_at(const fs::path& clip, double at) {
  platform::ProcessOptions options;
  options.argv = {"ffmpeg",
                  "-hide_banner",
                  "-nostdin",
                  "-v",
                  "error",
                  "-ss",
                  std::to_string(at),
                  "-i",
                  clip.string(),
                  "-frames:v",
                  "1",
                  "-vf",
                  "scale=180:320,format=gray",
                  "-f",
                  "rawvideo",
                  "pipe:1"};
  auto run = platform::run_to_end(options);
  EXPECT_TRUE(run && run->status.success());
  return run ? std::vector<unsigned char>(run->stdout_bytes.begin(), run->stdout_bytes.end())
             : std::vector<unsigned char>{};
}

// How many pixels of two such pictures differ clearly (more than encoding does).
std::size_t changed_pixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 1000000;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.size(); ++i) changed += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > 60;
  return changed;
}

// Subtitles asked without an AI service: the clip comes without them and says why. With the
// service handed over, the clip's sound is transcribed and its words are burned in: the picture
// differs from the plain render where a word shows, and only there.
TEST(PartySync, APartyClipAskedWithSubtitlesCarriesThem) {
  testing::TempDir temp;
  PartyOfTwo party(temp.path());
  party.candidate();
  const Json asked{{"render_quality", "720p"},
                   {"render_options", {{"subtitle_mode", "on"}, {"subtitle_position", "center"}}}};
  auto plain = party.render(asked);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)["subtitle_status"], "unavailable");
  EXPECT_FALSE((*plain)["subtitle_note"].get<std::string>().empty());

  test::FakeAiService service;
  service.set_words({{"HALO", 2.0, 3.0}, {"SEMUA", 3.0, 4.5}});
  party.director().handle(
      "set_ai_service",
      {{"command", "set_ai_service"},
       {"config",
        {{"base_url", service.base_url()}, {"api_key", "sk-test"}, {"audio", true}, {"text_with_timestamp", false}}}});
  auto subtitled = party.render(asked);
  ASSERT_TRUE(subtitled);
  EXPECT_EQ((*subtitled)["subtitle_status"], "burned");
  EXPECT_FALSE(subtitled->contains("subtitle_note"));
  const auto transcriptions = service.requests_to("/audio/transcriptions");
  ASSERT_EQ(transcriptions.size(), 1u);
  EXPECT_EQ(transcriptions[0].authorization, "Bearer sk-test");
  const fs::path with = (*subtitled)["path"].get<std::string>();
  const fs::path without = (*plain)["path"].get<std::string>();
  EXPECT_NE(with, without);
  EXPECT_GT(changed_pixels(picture_at(with, 2.5), picture_at(without, 2.5)), 50u);
  EXPECT_LT(changed_pixels(picture_at(with, 8), picture_at(without, 8)), 20u);
}

}  // namespace
}  // namespace tarvoni::worker
