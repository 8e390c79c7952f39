#include "shell/outgoing_events.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarvoni::shell {
namespace {

OutgoingEvent progress(const std::string& job, double percent, const char* type = "job_progress") {
  return {"worker-event", Json{{"type", type}, {"job_id", job}, {"progress", percent}}, std::nullopt};
}
OutgoingEvent other(const std::string& type, const std::string& job = "a") {
  return {"worker-event", Json{{"type", type}, {"job_id", job}}, std::nullopt};
}

std::vector<std::string> describe(const std::vector<OutgoingEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    std::string text = e.payload.value("type", std::string("?")) + ":" + e.payload.value("job_id", std::string("?"));
    if (e.payload.contains("progress")) text += ":" + display_to_string(e.payload["progress"].get<double>());
    out.push_back(text);
  }
  return out;
}

TEST(OutgoingEvents, ProgressOfOneJobMergesToItsLatestInOrderWithEverythingElse) {
  OutgoingEvents queue;
  EXPECT_EQ(queue.push(progress("a", 1), true), OutgoingEvents::Pushed::QueuedWakeConsumer);
  EXPECT_EQ(queue.push(progress("b", 1), true), OutgoingEvents::Pushed::Queued);
  queue.push(other("activity"), true);
  queue.push(progress("a", 2), true);
  queue.push(progress("a", 3), true);
  queue.push(progress("a", 9, "prefetch_progress"), true);  // another kind of progress: its own key
  queue.push({"other-event", Json{{"type", "job_progress"}, {"job_id", "a"}}, std::nullopt}, true);
  queue.push({"worker-event", Json{{"type", "job_progress"}, {"job_id", "a"}}, std::string("main")}, true);
  queue.push(other("job_completed"), true);
  queue.push(other("warning"), true);
  queue.push(other("warning"), true);  // equal non-progress events are all kept
  EXPECT_EQ(
      describe(queue.take(100)),
      (std::vector<std::string>{"job_progress:b:1", "activity:a", "job_progress:a:3", "prefetch_progress:a:9",
                                "job_progress:a", "job_progress:a", "job_completed:a", "warning:a", "warning:a"}));
  // Empty now: the next push asks for a drain again.
  EXPECT_TRUE(queue.take(100).empty());
  EXPECT_EQ(queue.push(progress("a", 4), true), OutgoingEvents::Pushed::QueuedWakeConsumer);
  // A progress event already taken is not merged with.
  EXPECT_EQ(describe(queue.take(1)), std::vector<std::string>{"job_progress:a:4"});
  queue.push(progress("a", 5), true);
  EXPECT_EQ(describe(queue.take(5)), std::vector<std::string>{"job_progress:a:5"});
}

// Two parties rendering at once: the manager's progress carries no job, only the party and the
// candidate, and each candidate keeps its own latest figure.
TEST(OutgoingEvents, ProgressOfEachPartyCandidateKeepsItsOwnLatest) {
  OutgoingEvents queue;
  auto party = [](const std::string& party_id, const std::string& candidate, double percent) {
    return OutgoingEvent{"multistream-event",
                         Json{{"type", "party_render_progress"},
                              {"party_id", party_id},
                              {"candidate_id", candidate},
                              {"progress", percent}},
                         std::nullopt};
  };
  queue.push(party("p1", "c1", 10), true);
  queue.push(party("p2", "c9", 20), true);
  queue.push(party("p1", "c2", 30), true);
  queue.push(party("p1", "c1", 40), true);
  queue.push(party("p2", "c9", 50), true);
  std::vector<std::string> seen;
  for (const auto& e : queue.take(100)) {
    seen.push_back(e.payload["party_id"].get<std::string>() + "/" + e.payload["candidate_id"].get<std::string>() + ":" +
                   display_to_string(e.payload["progress"].get<double>()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"p1/c2:30", "p1/c1:40", "p2/c9:50"}));
}

TEST(OutgoingEvents, AFullQueueHoldsProducersWithoutDroppingAndCloseReleasesThem) {
  OutgoingEvents queue(4);
  for (int i = 0; i < 4; ++i) queue.push(other("log " + std::to_string(i)), true);
  // A merging progress event of a queued key never waits.
  queue.push(progress("a", 1), false);  // the consumer's own thread goes over the bound
  EXPECT_EQ(queue.size(), 5u);
  queue.push(progress("a", 2), true);
  EXPECT_EQ(queue.size(), 5u);

  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    queue.push(other("job_failed"), true);
    pushed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(pushed) << "a full queue makes the producer wait";
  EXPECT_EQ(queue.take(2).size(), 2u);
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_EQ(describe(queue.take(10)).back(), "job_failed:a");

  for (int i = 0; i < 4; ++i) queue.push(other("x"), true);
  std::thread waiting([&] { EXPECT_EQ(queue.push(other("late"), true), OutgoingEvents::Pushed::Dropped); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.close();
  waiting.join();
  EXPECT_EQ(queue.push(other("after"), true), OutgoingEvents::Pushed::Dropped);
}

// 200,000 progress events of one job and a few others, against a consumer that comes back only
// after the producer has pushed another 10,000 (or 50 ms later, so that a queue that does not merge
// still ends): the queue never holds more than its bound, every non-progress event arrives, and the
// progress events pushed while the consumer was away arrive as one. The consumer is paced by the
// producer's count, not by the clock, so the figure holds however fast either side runs.
TEST(OutgoingEvents, AFloodStaysWithinTheBound) {
  constexpr int kPushes = 200'000;
  constexpr int kPushesARound = 10'000;
  OutgoingEvents queue(1024);
  std::atomic<bool> done{false};
  std::atomic<int> pushed{0};
  std::vector<std::string> kept;
  std::size_t delivered = 0;
  std::thread consumer([&] {
    while (true) {
      const bool finished = done;  // read first: once set, everything has been pushed
      const int seen = pushed;
      auto batch = queue.take(256);
      if (batch.empty() && finished) break;
      delivered += batch.size();
      for (const auto& e : batch)
        if (e.payload["type"] != "job_progress") kept.push_back(e.payload["type"]);
      const auto away_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      while (!done && pushed < seen + kPushesARound && std::chrono::steady_clock::now() < away_until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  for (int i = 0; i < kPushes; ++i) {
    queue.push(progress("a", i % 1000), true);
    if (i % 50'000 == 0) queue.push(other("activity"), true);
    pushed = i + 1;
  }
  queue.push(other("job_completed"), true);
  done = true;
  consumer.join();
  EXPECT_LE(queue.high_water(), 1024u);
  EXPECT_EQ(kept, (std::vector<std::string>{"activity", "activity", "activity", "activity", "job_completed"}));
  // Merged, a round delivers a progress event and what else came; unmerged, all 200,000 arrive.
  EXPECT_LT(delivered, 20'000u) << "progress events merge while the consumer is busy";
}

}  // namespace
}  // namespace tarvoni::shell
