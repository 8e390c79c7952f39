/*
 * Sends JSON commands to a PartyDirector and checks the events it reports back, then checks the
 * tile rectangles that party_segment_tiles computes. The fixture's stream map answers the
 * director's lookups, and its callback collects events under a mutex. Syncs and renders report
 * later, so those tests wait for the expected event before reading the list by index; refusals are
 * read straight after handle() returns. Clearing the list between commands makes index 0 the first
 * answer to the latest one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <vector>

#include <mutex>
#include <tuple>

#include "support/fake_worker.hpp"
#include "worker/live/party_director.hpp"
#include "worker/live/party_layout.hpp"

namespace tarvoni::worker {
namespace {

class PartyDirectorTest : public ::testing::Test {
 protected:
  // No stream is given a buffer, so a sync has no sound to measure. "a" and "b" are live, "c" is
  // known but not live.
  std::map<std::string, PartyStream> streams{{"a", {"a", "https://twitch.tv/a", true}},
                                             {"b", {"b", "https://twitch.tv/b", true}},
                                             {"c", {"c", "https://twitch.tv/c", false}}};
  std::mutex mutex;
  std::vector<Json> events;  // guarded by mutex: syncs report from their own thread
  // Declared last so that it is destroyed first: its callbacks use the streams, mutex and events
  // above.
  PartyDirector director{[this](const Json& event) {
                           std::lock_guard lock(mutex);
                           events.push_back(event);
                         },
                         [this](const std::string& id) -> std::optional<PartyStream> {
                           // No test changes the map, so this lookup needs no lock.
                           auto found = streams.find(id);
                           return found == streams.end() ? std::nullopt : std::optional(found->second);
                         }};

  // Copies the types out under the lock, so callers can compare them while a sync is still
  // reporting.
  std::vector<std::string> types() {
    std::lock_guard lock(mutex);
    std::vector<std::string> list;
    for (const auto& event : events) list.push_back(event.value("type", ""));
    return list;
  }
  // Waits until an event of the type has come; true when it did.
  bool heard(const std::string& type) {
    // Call it without holding the mutex: types() takes it on each try, and the callback needs it
    // to add the awaited event.
    return testing::eventually([&] {
      const auto list = types();
      return std::find(list.begin(), list.end(), type) != list.end();
    });
  }
  // Drops only what has already come. An event still due would land in the emptied list, so wait
  // for a running sync's last event first.
  void clear() {
    std::lock_guard lock(mutex);
    events.clear();
  }
};

TEST_F(PartyDirectorTest, ALivePartyIsReportedAlignedWithOneCandidateOverItsMembers) {
  ASSERT_TRUE(director.handle("create_party", {{"party_id", "p1"},
                                               {"name", "Duo"},
                                               {"stream_ids", {"a", "b"}},
                                               {"mode", "custom"},
                                               {"gameplay_director_mode", "auto"},
                                               {"smart_audio", true}}));
  // The candidate is the last of the three events, so once it is heard the list can be read by
  // index without the lock.
  ASSERT_TRUE(heard("party_candidate"));
  EXPECT_EQ(types(), (std::vector<std::string>{"party_created", "party_update", "party_candidate"}));
  EXPECT_EQ(events[0]["party"]["status"], "syncing");
  const Json& party = events[1]["party"];
  // "ready" ends the host's sync operation; streams without sound cannot be measured.
  EXPECT_EQ(party["status"], "ready");
  EXPECT_EQ(party["sync_quality"], "UNVERIFIED");
  // The first of stream_ids is the reference. "b" was not measured against it, hence its zero
  // offset and zero confidence.
  EXPECT_EQ(party["members"][0]["reference"], true);
  EXPECT_EQ(party["members"][1]["sync_offset"], 0.0);
  EXPECT_EQ(party["members"][1]["sync_confidence"], 0.0);
  const Json& candidate = events[2]["candidate"];
  EXPECT_EQ(candidate["candidate_id"], "p1-1");
  EXPECT_EQ(candidate["party_id"], "p1");
  EXPECT_EQ(candidate["title"], "Duo · Party Clip 1");
  // Members not placed by their sound may be out of step: the page asks before rendering.
  EXPECT_EQ(candidate["quality_status"], "review");
  EXPECT_EQ(candidate["quality_reasons"], Json::array({party["sync_hint"]}));
  for (const auto& segment : candidate["timeline"])
    for (const auto& source : segment["sources"]) EXPECT_TRUE(source == "a" || source == "b") << segment.dump();
  // The last segment must end exactly at the clip's duration, leaving no uncovered tail.
  EXPECT_EQ(candidate["timeline"].back()["end"], candidate["duration"]);
}

TEST_F(PartyDirectorTest, StreamsNotLiveOrUnknownAreRefusedWithThePartyId) {
  // One stream not live, one unknown, and one live stream alone, which is too few for a party.
  for (const Json& ids : {Json{"a", "c"}, Json{"a", "zzz"}, Json{"a"}}) {
    clear();
    director.handle("create_party", {{"party_id", "p2"}, {"name", "x"}, {"stream_ids", ids}});
    // There is no wait here: the refusal must be reported before handle() returns, and with no
    // party_created ahead of it.
    ASSERT_EQ(types(), std::vector<std::string>{"party_sync_failed"}) << ids.dump();
    EXPECT_EQ(events[0]["party_id"], "p2");
    EXPECT_EQ(events[0]["message"], kNotLive);
  }
}

TEST_F(PartyDirectorTest, RenderCancelAndDiscardAnswerWithBothIdsSoTheHostReleasesTheRender) {
  director.handle("create_party", {{"party_id", "p1"}, {"name", "Duo"}, {"stream_ids", {"a", "b"}}});
  // Candidate p1-1 must exist, and the sync's events must all be in, before the loop clears the
  // list and counts answers.
  ASSERT_TRUE(heard("party_candidate"));
  // An unknown candidate, a cancel without a render and a discard end at once.
  const std::vector<std::tuple<std::string, std::string, std::string>> expected{
      {"render_party_candidate", "p1-9", "party_render_failed"},
      {"cancel_party_render", "p1-1", "party_render_failed"},
      {"discard_party_candidate", "p1-1", "party_candidate_discarded"},
  };
  for (const auto& [command, candidate, type] : expected) {
    clear();
    // True means the command was recognised, even when its answer is a failure.
    ASSERT_TRUE(director.handle(command, {{"party_id", "p1"}, {"candidate_id", candidate}}));
    ASSERT_EQ(events.size(), 1u) << command;
    EXPECT_EQ(events[0]["type"], type);
    EXPECT_EQ(events[0]["party_id"], "p1");
    EXPECT_EQ(events[0]["candidate_id"], candidate);
  }
  // A re-sync reports the party syncing, then ready again with its second attempt.
  clear();
  director.handle("resync_party", {{"party_id", "p1"}});
  // The loop discarded p1-1, so no candidate is left to be sent again and just the two status
  // updates are expected.
  ASSERT_TRUE(testing::eventually([&] { return types().size() == 2; }));
  EXPECT_EQ(events[0]["party"]["status"], "syncing");
  EXPECT_EQ(events[1]["party"]["status"], "ready");
  // Creating the party counted as the first attempt.
  EXPECT_EQ(events[1]["party"]["sync_metrics"]["attempts"], 2);
  clear();
  director.handle("resync_party", {{"party_id", "gone"}});
  EXPECT_EQ(types(), std::vector<std::string>{"party_sync_failed"});
  EXPECT_FALSE(director.handle("add", {}));
}

// A render whose streams have no buffer any more fails with both ids after its first progress.
TEST_F(PartyDirectorTest, ARenderWithoutTheStreamsBuffersFailsWithBothIds) {
  // These hide the fixture's members of the same names. They stand outside the block so that they
  // outlive the director writing to them; the checks after the block read them unlocked.
  std::mutex mutex;
  std::vector<Json> heard;
  {
    PartyDirector local{[&](const Json& event) {
                          std::lock_guard lock(mutex);
                          heard.push_back(event);
                        },
                        [this](const std::string& id) -> std::optional<PartyStream> { return streams.at(id); }};
    // Use only ids in the map here: this lookup calls at(), which throws for an unknown one.
    local.handle("create_party", {{"party_id", "p1"}, {"name", "Duo"}, {"stream_ids", {"a", "b"}}});
    ASSERT_TRUE(testing::eventually([&] {
      std::lock_guard lock(mutex);
      return !heard.empty() && heard.back()["type"] == "party_candidate";
    }));
    local.handle("render_party_candidate", {{"party_id", "p1"}, {"candidate_id", "p1-1"}});
    ASSERT_TRUE(testing::eventually([&] {
      std::lock_guard lock(mutex);
      return !heard.empty() && heard.back()["type"] == "party_render_failed";
    }));
  }
  ASSERT_GE(heard.size(), 2u);
  // Progress directly before the failure shows the render had started, unlike the unknown
  // candidate refused at once.
  EXPECT_EQ(heard[heard.size() - 2]["type"], "party_render_progress");
  const Json& last = heard.back();
  EXPECT_EQ(last["type"], "party_render_failed");
  EXPECT_EQ(last["party_id"], "p1");
  EXPECT_EQ(last["candidate_id"], "p1-1");
  EXPECT_EQ(last["message"], "Render Party Clip gagal: Stream Party Clip sudah tidak dipantau.");
}

// The tiles of each layout, as the interface's layout preview draws them.
TEST(PartyLayout, TilesFollowTheSegmentsLayout) {
  // The known streams, in order. Stacking skips "zz", which is not among them, and a repeated "a";
  // when nothing in a segment is known, the first id fills the picture.
  const std::vector<std::string> ids{"a", "b", "c"};
  struct Case {
    std::string name;
    Json segment;
    // Stream, x, y, width, height, border, with sizes as fractions of the picture: a 0.64 gameplay
    // tile and a 0.36 camera fill the height.
    std::vector<std::tuple<std::string, double, double, double, double, bool>> tiles;
  };
  // game_source wins over source, and speaker_source picks "c" over the first camera. The inset
  // ends at 0.575 + 0.4 = 0.975 across and 0.6759375 + 0.31 = 0.9859375 down, leaving 0.025 and
  // 0.0140625: equal margins on a 9:16 picture, as 0.025 × 9/16 = 0.0140625.
  const std::vector<Case> cases{
      {"gameplay only",
       {{"layout", "gameplay_only"}, {"source", "b"}, {"game_source", "a"}},
       {{"a", 0, 0, 1, 1, false}}},
      {"gameplay and a camera",
       {{"layout", "gaming_speaker"}, {"source", "a"}, {"camera_sources", {"b", "c"}}, {"speaker_source", "c"}},
       {{"a", 0, 0, 1, 0.64, false}, {"c", 0, 0.64, 1, 0.36, false}}},
      {"gameplay and two cameras",
       {{"layout", "gaming_all_cams"}, {"source", "a"}, {"camera_sources", {"b", "c"}}},
       {{"a", 0, 0, 1, 0.62, false}, {"b", 0, 0.62, 0.5, 0.38, false}, {"c", 0.5, 0.62, 0.5, 0.38, false}}},
      {"picture in picture",
       {{"layout", "reaction_pip"}, {"source", "b"}, {"sources", {"b", "a"}}},
       {{"b", 0, 0, 1, 1, false}, {"a", 0.575, 0.6759375, 0.4, 0.31, true}}},
      {"picture in picture of one stream",
       {{"layout", "reaction_pip"}, {"source", "b"}, {"sources", {"b"}}},
       {{"b", 0, 0, 1, 1, false}}},
      {"stacked without repeats",
       {{"layout", "reaction_grid"}, {"source", "c"}, {"sources", {"a", "zz", "b", "a"}}},
       {{"a", 0, 0, 1, 0.5, false}, {"b", 0, 0.5, 1, 0.5, false}}},
      {"a gaming layout without cameras stacks",
       {{"layout", "gaming_speaker"}, {"sources", {"c", "a"}}},
       {{"c", 0, 0, 1, 0.5, false}, {"a", 0, 0.5, 1, 0.5, false}}},
      {"no known stream: the first source", {{"layout", "pov_full"}, {"source", "zz"}}, {{"a", 0, 0, 1, 1, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tiles = party_segment_tiles(c.segment, ids);
    // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(tiles.size(), c.tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      const auto& [stream, x, y, w, h, border] = c.tiles[i];
      EXPECT_EQ(tiles[i].stream, stream);
      EXPECT_DOUBLE_EQ(tiles[i].x, x);
      EXPECT_DOUBLE_EQ(tiles[i].y, y);
      EXPECT_DOUBLE_EQ(tiles[i].width, w);
      EXPECT_DOUBLE_EQ(tiles[i].height, h);
      EXPECT_EQ(tiles[i].border, border);
    }
  }
  // Without any ids there is no first stream to fall back on, so no tile comes out.
  EXPECT_TRUE(party_segment_tiles({{"layout", "pov_full"}}, {}).empty());
}

}  // namespace
}  // namespace tarvoni::worker
