// The manager's events: their effects on the monitoring state, what reaches the interface, the
// candidates handed to the hook queue, and the cleanup when the manager's output ends.
#include "manager_fixture.hpp"
#include "multistream/event_reader.hpp"
#include "multistream/runtime_report.hpp"

namespace tarvoni::multistream::test {
namespace {

// Lines go straight into the handler on the test's own thread, with no manager process or reader
// thread, so their effects on `ms`, `budget` and the emitted payloads can be checked as soon as
// feed() returns.
class EventReaderTest : public ManagerBench {
 protected:
  // Built at each use so that it takes the `ms` in place at that moment; StateEffectsOfTheEvents
  // swaps in a new one for every case.
  ReaderContext context() { return ReaderContext{app, ms, environment().enqueue, 0}; }
  void feed(const std::vector<std::string>& lines) {
    auto ctx = context();
    for (const auto& line : lines) handle_manager_line(ctx, line);
  }
  // Returns a copy made while the lock is held, so the comparison in the test runs without it.
  std::set<std::string> active() { return **ms->active_streams.lock(); }
  std::set<std::string> busy() { return **ms->busy_operations.lock(); }
  std::set<std::string> held_keys() {
    std::set<std::string> keys;
    for (const auto& [key, _] : **ms->slot_holds.lock()) keys.insert(key);
    return keys;
  }
  // Sets up an operation in progress: the busy key first, then a budget slot, then the slot tied
  // to the key, so that freeing the key can be seen to give the slot back. A failed ASSERT leaves
  // only this helper, not the calling test.
  void hold(const std::string& key) {
    ASSERT_TRUE(mark_operation_busy(*ms, key));
    auto slot = app::acquire_processing_slot(budget, app::SlotKind::Party, key);
    ASSERT_TRUE(slot) << slot.error();
    hold_operation_slot(ms->slot_holds, key, std::move(*slot));
  }
};

TEST_F(EventReaderTest, StateEffectsOfTheEvents) {
  // Each case holds four keys with one slot apiece, so a smaller capacity would leave no room for
  // the last hold().
  app::set_budget_capacity(*budget, 4);
  // `busy` serves three checks: the busy keys left, the keys still holding a slot, and, by its
  // size, the slots in use in the budget.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::set<std::string> active, busy;
  };
  const std::set<std::string> all{"party-sync:pA", "party-render:pA:c1", "party-render:pA:c2", "party-sync:pAB"};
  // Keys are built from the event's ids: party pA gives "party-sync:pA", and with candidate c2
  // "party-render:pA:c2". A manager_error naming both ids therefore frees only the render key, and
  // one naming just the party frees only the sync key.
  const std::vector<Case> cases{
      {"added", {R"({"type":"stream_added","stream_id":"s1"})"}, {"s1"}, all},
      {"inactive ends it and its addresses",
       {R"({"type":"stream_added","stream_id":"s1"})", R"({"type":"stream_inactive","stream_id":"s1"})"},
       {},
       all},
      {"wrong key type does nothing", {R"({"type":"stream_added","stream_id":5})"}, {}, all},
      {"party not ready keeps its key",
       {R"({"type":"party_update","party":{"party_id":"pA","status":"syncing"}})"},
       {},
       {"party-sync:pA", "party-render:pA:c1", "party-render:pA:c2", "party-sync:pAB"}},
      {"party ready frees its sync key",
       {R"({"type":"party_update","party":{"party_id":"pA","status":"ready"}})"},
       {},
       {"party-render:pA:c1", "party-render:pA:c2", "party-sync:pAB"}},
      {"render failed, id inside candidate",
       {R"({"type":"party_render_failed","party_id":"pA","candidate":{"candidate_id":"c1"}})"},
       {},
       {"party-sync:pA", "party-render:pA:c2", "party-sync:pAB"}},
      {"manager error with party only frees the sync key",
       {R"({"type":"manager_error","party_id":"pA"})"},
       {},
       {"party-render:pA:c1", "party-render:pA:c2", "party-sync:pAB"}},
      {"manager error with candidate frees the render key",
       {R"({"type":"manager_error","party_id":"pA","candidate_id":"c2"})"},
       {},
       {"party-sync:pA", "party-render:pA:c1", "party-sync:pAB"}},
      {"manager error without party frees nothing",
       {R"({"type":"manager_error","message":"x"})"},
       {},
       {"party-sync:pA", "party-render:pA:c1", "party-render:pA:c2", "party-sync:pAB"}},
      // Exactly the party's own keys go: another party whose id merely begins with it stays.
      {"party removed", {R"({"type":"party_removed","party_id":"pA"})"}, {}, {"party-sync:pAB"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replacing the state also drops the slots held by the case before. The budget is shared by
    // all cases, so if those slots stayed taken, the next four would not fit into a capacity of 4.
    ms = std::make_shared<MultiStreamState>();
    for (const char* key : {"party-sync:pA", "party-render:pA:c1", "party-render:pA:c2", "party-sync:pAB"}) hold(key);
    **ms->url_index.lock() = {{"twitch:one", "s1"}, {"twitch:other", "s2"}};
    feed(c.lines);
    EXPECT_EQ(active(), c.active);
    EXPECT_EQ(busy(), c.busy);
    EXPECT_EQ(held_keys(), c.busy);  // every slot goes with its key
    EXPECT_EQ(app::budget_snapshot(*budget).active, c.busy.size());
    // This check is picked by the case's name, so renaming that case would silently skip it. Only
    // the address of s1 may go; the one of s2 stays.
    if (std::string(c.name).starts_with("inactive")) {
      EXPECT_EQ((**ms->url_index.lock()), (std::map<std::string, std::string>{{"twitch:other", "s2"}}));
    }
  }
}

TEST_F(EventReaderTest, WhatReachesTheInterface) {
  // Eight lines go in and five come out: plain text, the empty line and the invalid UTF-8 are
  // dropped. Whatever parses as JSON is passed on, even an array, a bare number or an object
  // without a type.
  feed({R"({"type":"stream_added","stream_id":"s1"})", "plain text", "", "\xff\xfe{}",
        R"({"type":"detection_state","paused":true})", "[1,2]", "7", R"({"no_type":1})"});
  const auto events = payloads("multistream-event");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0]["type"], "stream_added");
  EXPECT_EQ(events[1], Json({{"type", "detection_state"}, {"paused", true}}));
  EXPECT_EQ(events[2], Json({1, 2}));
  EXPECT_EQ(events[3], Json(7));
  EXPECT_EQ(events[4], Json({{"no_type", 1}}));
  auto report = get_multistream_runtime(*ms);
  ASSERT_TRUE(report);
  // The detection event is kept whole, and the report hands it back as it arrived.
  EXPECT_EQ((*report)["detection"], events[1]);
  EXPECT_EQ((*report)["active_streams"], Json({"s1"}));
}

TEST_F(EventReaderTest, ACandidateReachesTheHookQueueAndAFullQueueWarns) {
  const fs::path clip = candidate("live.mp4");
  // Built through dump() so that characters in the path are escaped properly.
  feed({Json{{"type", "highlight_candidate"}, {"stream_id", "s1"}, {"path", clip.string()}, {"candidate_id", "k1"}}
            .dump()});
  // An accepted candidate goes to the queue only; the interface gets no event for it from here.
  EXPECT_TRUE(payloads("multistream-event").empty());
  {
    auto queue = state->queue.lock_even_if_broken();
    ASSERT_EQ(queue->items.size(), 1u);
  }
  // Fill the queue to its limit of unfinished items; the next candidate is refused with a warning.
  for (std::size_t i = 1; i < hook_queue::kMaxUnfinishedItems; ++i) {
    // The loop starts at 1 because the first candidate already takes a place, so it ends with
    // exactly kMaxUnfinishedItems. Each round uses its own file name.
    const fs::path more = candidate("live" + std::to_string(i) + ".mp4");
    feed({Json{{"type", "highlight_candidate"}, {"stream_id", "s1"}, {"path", more.string()}}.dump()});
  }
  // Still silent: the item that reaches the limit is accepted, and only the one after it is
  // refused.
  EXPECT_TRUE(payloads("multistream-event").empty());
  const fs::path extra = candidate("extra.mp4");
  // Sent without a stream_id on purpose, which is why the warning below carries null there.
  feed({Json{{"type", "highlight_candidate"}, {"path", extra.string()}}.dump()});
  const auto events = payloads("multistream-event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0],
            Json({{"type", "warning"},
                  {"message", "Antrean hook penuh; kandidat baru dilepas. Selesaikan atau bersihkan antrean."},
                  {"stream_id", nullptr}}));
}

TEST_F(EventReaderTest, TheEndClearsTheStateButNotTheCapacityNorANewerManager) {
  ms->safe_capacity = 3;
  feed({R"({"type":"stream_added","stream_id":"s1"})", R"({"type":"detection_state","paused":false})"});
  hold("party-sync:pA");
  **ms->url_index.lock() = {{"twitch:one", "s1"}};
  auto ctx = context();
  clear_after_manager_end(ctx);
  auto report = get_multistream_runtime(*ms);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["running"], false);
  EXPECT_EQ((*report)["detection"], nullptr);
  EXPECT_EQ((*report)["active_streams"], Json::array());
  // The capacity comes from the compatibility probe, not from the manager, so it outlives the
  // manager.
  EXPECT_EQ((*report)["safe_capacity"], 3);
  EXPECT_EQ((*report)["buffer_path"], (data_dir() / "multistream").string());
  EXPECT_TRUE(busy().empty());
  EXPECT_TRUE(held_keys().empty());
  EXPECT_EQ(app::budget_snapshot(*budget).active, 0u);
  // The stream and detection events fed above come earlier in the list, hence the look at the last
  // one.
  EXPECT_EQ(payloads("multistream-event").back()["type"], "manager_stopped");

  // The late cleanup of an older manager leaves a newer manager's handle alone.
  **ms->manager.lock() = ManagerHandle{nullptr, nullptr, {}, 7};
  // The handle carries generation 7, so a cleanup for generation 6 must not remove it. The handle
  // is made of null pointers and is taken out again right after the check.
  ctx.generation = 6;
  clear_after_manager_end(ctx);
  EXPECT_TRUE(manager_running());
  (*ms->manager.lock())->reset();
}

}  // namespace
}  // namespace tarvoni::multistream::test
