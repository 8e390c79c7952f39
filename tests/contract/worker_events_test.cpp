/*
 * The declared worker events are held against recorded runs of the worker and against events made
 * wrong by hand. recorded loads a JSON fixture, collect_events picks the events out of whatever
 * structure it has, and check_worker_event judges each one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "contract/worker_events.hpp"

namespace tarvoni::contract {
namespace {

// EXPECT is used because ASSERT cannot return from a function that has a result. After a parse
// failure the test goes on with a null value, which yields no events.
Json recorded(const std::string& name) {
  std::ifstream in(std::string(TARVONI_SOURCE_DIR) + "/tests/fixtures/recorded/" + name + ".json");
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parse_json(text.str());
  EXPECT_TRUE(parsed) << name;
  return parsed ? *parsed : Json();
}

// Every object with a text "type" in a recorded run of the worker.
void collect_events(const Json& value, std::vector<Json>& events) {
  if (value.is_object() && value.contains("type") && value["type"].is_string()) {
    events.push_back(value);
    // The search stops at an event, so an object with a "type" of its own inside that event is not
    // taken for another one.
    return;
  }
  if (value.is_object() || value.is_array())
    for (const auto& member : value) collect_events(member, events);
}

TEST(WorkerEvents, TheWorkersRecordedOutputIsDeclared) {
  // The worker's own output, recorded by its tests (tests/worker/clip_job).
  std::vector<Json> events;
  for (const char* name : {"clip_job_running_events", "clip_job_failed_too_short", "clip_ready_with_ai_review",
                           "highlight_job_completed", "clip_job_failures"})
    collect_events(recorded(name), events);
  // A lower bound keeps the loop below from passing on recordings that yielded few events or none.
  ASSERT_GE(events.size(), 8u);
  for (const Json& event : events) EXPECT_TRUE(check_worker_event(event)) << event.dump();
}

TEST(WorkerEvents, AnUndeclaredEventOrMemberIsCaught) {
  struct Case {
    Json event;
    std::string message;
  };
  // One row for each way to fail: an unknown type, a member too many, a required member missing,
  // and no type at all.
  const std::vector<Case> cases = {
      {Json{{"type", "planted_event"}, {"job_id", "job_1"}}, "The worker event \"planted_event\" is not declared."},
      {Json{{"type", "warning"}, {"job_id", "job_1"}, {"message", "m"}, {"planted", 1}},
       "The worker event \"warning\" carries the undeclared member \"planted\"."},
      {Json{{"type", "metadata_ready"}, {"job_id", "job_1"}},
       "The worker event \"metadata_ready\" lacks its member \"metadata_path\"."},
      {Json{{"job_id", "job_1"}}, "A worker event is a JSON object with a text \"type\"."},
  };
  for (const auto& c : cases) {
    const Status checked = check_worker_event(c.event);
    ASSERT_FALSE(checked) << c.event.dump();
    EXPECT_EQ(checked.error(), c.message);
  }
  // A record-shaped event may carry its record's further members.
  EXPECT_TRUE(check_worker_event(Json{{"type", "stream_update"}, {"stream_id", "s"}, {"title", "t"}}));
}

TEST(WorkerEvents, EachTypeIsDeclaredOnce) {
  std::set<std::string_view> types;
  // insert reports false in second when the type is already in the set, which is how a duplicate
  // shows.
  for (const EventSpec& spec : worker_events()) EXPECT_TRUE(types.insert(spec.type).second) << spec.type;
}

}  // namespace
}  // namespace tarvoni::contract
