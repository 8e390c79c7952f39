/*
 * Drives a PartyDirector in memory: a test sends it a command name with JSON arguments and reads
 * the events it emits. The fixture supplies both of its callbacks, one that appends events to a
 * shared list and one that looks streams up in a map. The list is read as soon as handle returns,
 * so events have to be emitted before that. It grows until a test clears it, which is why tests
 * that send several commands clear it in between and then read index 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "worker/party_director.hpp"

namespace tarvoni::worker {
namespace {

// The streams and the event list are declared before the director because its callbacks reach them
// through this. Members are built in order and destroyed in reverse, so both outlive the director.
class PartyDirectorTest : public ::testing::Test {
 protected:
  // Streams a and b can form a party; c is known but carries false, which gives the refusal test a
  // stream that exists and is still not accepted.
  std::map<std::string, PartyStream> streams{{"a", {"a", "https://twitch.tv/a", true}},
                                             {"b", {"b", "https://twitch.tv/b", true}},
                                             {"c", {"c", "https://twitch.tv/c", false}}};
  std::vector<Json> events;
  PartyDirector director{[this](const Json& event) { events.push_back(event); },
                         [this](const std::string& id) -> std::optional<PartyStream> {
                           // An unknown id gives an empty optional and a known one a copy, so the
                           // director never holds a pointer into the map.
                           auto found = streams.find(id);
                           return found == streams.end() ? std::nullopt : std::optional(found->second);
                         }};

  std::vector<std::string> types() const {
    std::vector<std::string> list;
    // An event without a type is listed as an empty string, so it shows up as a mismatch in the
    // comparison.
    for (const auto& event : events) list.push_back(event.value("type", ""));
    return list;
  }
};

TEST_F(PartyDirectorTest, ALivePartyIsReportedAlignedWithOneCandidateOverItsMembers) {
  ASSERT_TRUE(director.handle("create_party", {{"party_id", "p1"}, {"name", "Duo"}, {"stream_ids", {"a", "b"}},
                                               {"mode", "custom"}, {"gameplay_director_mode", "auto"}, {"smart_audio", true}}));
  EXPECT_EQ(types(), (std::vector<std::string>{"party_created", "party_update", "party_candidate"}));
  EXPECT_EQ(events[0]["party"]["status"], "syncing");
  // The reference into the list stays valid because no further command is sent in this test;
  // another event could move the elements.
  const Json& party = events[1]["party"];
  // "ready" ends the host's sync operation.
  EXPECT_EQ(party["status"], "ready");
  EXPECT_EQ(party["members"][0]["reference"], true);
  EXPECT_EQ(party["members"][1]["sync_offset"], 0.0);
  const Json& candidate = events[2]["candidate"];
  // The id joins the party id and a running number, p1 and 1, and the title carries the same
  // number after the party's name.
  EXPECT_EQ(candidate["candidate_id"], "p1-1");
  EXPECT_EQ(candidate["party_id"], "p1");
  EXPECT_EQ(candidate["title"], "Duo · Momen 1");
  for (const auto& segment : candidate["timeline"])
    for (const auto& source : segment["sources"]) EXPECT_TRUE(source == "a" || source == "b") << segment.dump();
  // The last segment has to end exactly at the candidate's duration, so that the timeline leaves
  // no uncovered tail.
  EXPECT_EQ(candidate["timeline"].back()["end"], candidate["duration"]);
}

TEST_F(PartyDirectorTest, StreamsNotLiveOrUnknownAreRefusedWithThePartyId) {
  // The three lists are a stream that is not live, an id the lookup does not know, and a single
  // live stream, which is too few for a party. All get the same event and message.
  for (const Json& ids : {Json{"a", "c"}, Json{"a", "zzz"}, Json{"a"}}) {
    events.clear();
    director.handle("create_party", {{"party_id", "p2"}, {"name", "x"}, {"stream_ids", ids}});
    ASSERT_EQ(types(), std::vector<std::string>{"party_sync_failed"}) << ids.dump();
    EXPECT_EQ(events[0]["party_id"], "p2");
    EXPECT_EQ(events[0]["message"], kNotLive);
  }
}

TEST_F(PartyDirectorTest, RenderCancelAndDiscardAnswerWithBothIdsSoTheHostReleasesTheRender) {
  director.handle("create_party", {{"party_id", "p1"}, {"name", "Duo"}, {"stream_ids", {"a", "b"}}});
  // Cancelling is answered with the same event type as a refused render, so the host needs just
  // one path to end a render.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"render_party_candidate", "party_render_failed"},
      {"cancel_party_render", "party_render_failed"},
      {"discard_party_candidate", "party_candidate_discarded"},
  };
  for (const auto& [command, type] : expected) {
    events.clear();
    // The return value tells whether the command belongs to the director, not whether it
    // succeeded: a refused render still returns true, while "add" at the end of this test returns
    // false.
    ASSERT_TRUE(director.handle(command, {{"party_id", "p1"}, {"candidate_id", "p1-1"}}));
    ASSERT_EQ(events.size(), 1u) << command;
    EXPECT_EQ(events[0]["type"], type);
    EXPECT_EQ(events[0]["party_id"], "p1");
    EXPECT_EQ(events[0]["candidate_id"], "p1-1");
  }
  events.clear();
  director.handle("render_party_candidate", {{"party_id", "p1"}, {"candidate_id", "p1-1"}});
  EXPECT_EQ(events[0]["message"], kRenderRefused);
  events.clear();
  director.handle("resync_party", {{"party_id", "p1"}});
  // Creating the party counted as the first attempt at syncing, so one resync brings the number to
  // 2.
  EXPECT_EQ(events[0]["party"]["sync_metrics"]["attempts"], 2);
  events.clear();
  director.handle("resync_party", {{"party_id", "gone"}});
  EXPECT_EQ(types(), std::vector<std::string>{"party_sync_failed"});
  EXPECT_FALSE(director.handle("add", {}));
}

}  // namespace
}  // namespace tarvoni::worker
