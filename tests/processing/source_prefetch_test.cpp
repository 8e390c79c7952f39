// Source prefetch and its cancellation against the fake worker.
#include "processing/source_prefetch.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>

#include "processing/oneshot_fixture.hpp"
#include "processing/prefetch_registry.hpp"
#include "processing/process_registry.hpp"
#include "support/slowness.hpp"

namespace tarvoni::processing::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class SourcePrefetch : public OneShotTest {
 protected:
  Result<PrefetchRequest> begin(const std::string& key, const std::string& url = "https://example.com/watch?v=1") {
    return begin_prefetch(prefetches, url, key, Json{{"quality", "best"}, {"yt_dlp_auto_update", false}});
  }
  Status run(const PrefetchRequest& request) { return run_prefetch(app, processing, prefetches, request, search); }
  std::future<Status> run_async(PrefetchRequest request) {
    return std::async(std::launch::async, [this, request = std::move(request)] { return run(request); });
  }
  bool running(const std::string& key) { return *prefetch_running(prefetches, key); }
  bool labelled(const std::string& key) { return (*processing->registry->lock())->contains(prefetch_label(key)); }
  int worker_pid() {
    auto record = worker.record();
    return record ? record->pid : 0;
  }
  // A second fake worker standing for another prefetch run, waiting for a line on a piped input.
  platform::Process start_holder() {
    testing::FakeWorker holder(home.dir().path(), "holder");
    holder.scenario().wait_line();
    EXPECT_TRUE(holder.write_scenario());
    auto options = holder.options({}, platform::Stdio::Pipe, platform::Stdio::Null, platform::Stdio::Null);
    options.kill_on_close = true;
    auto process = platform::start_process(options);
    EXPECT_TRUE(process.has_value()) << (process ? "" : process.error());
    return std::move(*process);
  }

  std::shared_ptr<ProcessingState> processing = std::make_shared<ProcessingState>();
  PrefetchState prefetches;
};

TEST_F(SourcePrefetch, CommandChecks) {
  const struct {
    std::string url, key, expected;
  } cases[] = {
      {"ftp://example.com/v", "bad key", "Invalid or unsupported video URL."},
      {"https://example.com/v", "has space", "Resume key tidak valid."},
      {"https://example.com/v", "", "Resume key tidak valid."},
      {"https://example.com/v", "dot.ted", "Resume key tidak valid."},
      {"https://example.com/v", std::string(101, 'k'), "Resume key tidak valid."},
  };
  for (const auto& c : cases) EXPECT_EQ(begin(c.key, c.url).error(), c.expected) << c.key;
  EXPECT_TRUE((*prefetches.cancel_flags->lock())->empty());
  EXPECT_TRUE(begin(std::string(100, 'k')).has_value());
}

TEST_F(SourcePrefetch, RunsRelaysAndCleansUp) {
  worker.scenario()
      .stdout_json(Json{{"type", "prefetch_progress"}, {"job_id", "item-1"}, {"progress", 40}})
      .stdout_json(Json{{"type", "job_progress"}, {"job_id", "item-1"}})
      .stdout_line("yt-dlp says hello")
      .wait_line()
      .exit_with(0);
  arm();
  auto request = begin("item-1");
  ASSERT_TRUE(request.has_value()) << request.error();
  auto answer = run_async(*request);

  // While the worker runs: the label and the running entry are there.
  ASSERT_TRUE(testing::eventually([&] { return running("item-1"); }));
  EXPECT_TRUE(labelled("item-1"));
  // Let the worker finish: it reads one line, and the only writer of its input is the entry.
  (void)(*prefetches.running->lock())->at("item-1").stdin_pipe.write_all("go\n");
  ASSERT_EQ(answer.wait_for(tarvoni::testing::scaled(20s)), std::future_status::ready);
  EXPECT_TRUE(answer.get().has_value());
  EXPECT_FALSE(running("item-1"));
  EXPECT_FALSE(labelled("item-1"));

  EXPECT_EQ(worker_args(), (Strings{"--prefetch-source", "https://example.com/watch?v=1", "--temp-dir",
                                    (data_dir() / "cache" / "item-1").string(), "--ffmpeg", "ffmpeg", "--options-json",
                                    R"({"quality":"best","yt_dlp_auto_update":false})"}));
  const auto events = payloads("worker-event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["progress"], 40);
  EXPECT_EQ(payloads("worker-log"), (std::vector<Json>{"yt-dlp says hello"}));
}

TEST_F(SourcePrefetch, Answers) {
  const Json first{{"type", "prefetch_failed"}, {"code", "geo"}, {"message", "first"}};
  const Json second{{"type", "prefetch_failed"}, {"message", "second"}, {"code", "auth"}, {"partial_bytes", 10}};
  const struct {
    const char* name;
    Script script;
    Status expected;
  } cases[] = {
      {"failure event, then exit 0", [&](auto& s) { s.stdout_json(first); }, {}},
      {"two failure events, exit 1",
       [&](auto& s) { s.stdout_json(first).stdout_json(second).stderr_line("x").exit_with(1); },
       fail(R"({"code":"auth","message":"second","partial_bytes":10,"type":"prefetch_failed"})")},
      {"blank error stream, exit 1", [](auto& s) { s.stderr_line("  \n\t").exit_with(1); }, fail("Prefetch gagal.")},
      {"one line between blanks, exit 3", [](auto& s) { s.stderr_line("\n  HTTP 403  \n").exit_with(3); },
       fail("HTTP 403")},
      {"killed by a signal", [](auto& s) { s.die_by_signal(9); }, fail("Prefetch gagal.")},
  };
  for (const auto& c : cases) {
    arm_script(c.script);
    EXPECT_EQ(run(*begin("k")), c.expected) << c.name;
    EXPECT_FALSE(labelled("k")) << c.name;
    EXPECT_FALSE(running("k")) << c.name;
  }

  remove_worker();
  EXPECT_EQ(run(*begin("k")).error(), "Internal worker is missing.");
  EXPECT_FALSE(labelled("k"));
}

TEST_F(SourcePrefetch, CancelBeforeTheStartAndAFreshFlag) {
  arm();
  // A cancel before the call has no effect on it: the call puts a fresh flag.
  ASSERT_TRUE(cancel_prefetch(prefetches, "k", 0ms).has_value());
  auto request = *begin("k");
  EXPECT_FALSE(request.cancel->load());
  // Raised between the command's checks and the blocking part: nothing starts.
  ASSERT_TRUE(cancel_prefetch(prefetches, "k", 0ms).has_value());
  EXPECT_EQ(run(request).error(), "Prefetch dibatalkan sebelum dimulai.");
  EXPECT_FALSE(worker_ran());
  EXPECT_FALSE(labelled("k"));
}

TEST_F(SourcePrefetch, CancelReachesTheRunningWorker) {
  // A worker that obeys: it answers with its own failure event.
  worker.scenario().wait_line_obeying_cancel(R"({"type":"prefetch_failed","code":"cancelled"})", 2);
  arm();
  auto answer = run_async(*begin("obeys"));
  // The worker is up (its record is written before its first step) and registered.
  ASSERT_TRUE(testing::eventually([&] { return running("obeys") && worker_pid() != 0; }));
  ASSERT_TRUE(cancel_prefetch(prefetches, "obeys", 1s).has_value());
  ASSERT_EQ(answer.wait_for(tarvoni::testing::scaled(20s)), std::future_status::ready);
  EXPECT_EQ(answer.get().error(), R"({"code":"cancelled","type":"prefetch_failed"})");
  EXPECT_EQ(worker.record()->stdin_lines, Strings{"cancel"});
  EXPECT_FALSE(labelled("obeys"));
  EXPECT_FALSE(running("obeys"));
}

TEST_F(SourcePrefetch, CancelEndsAWorkerThatIgnoresIt) {
  const fs::path child_pid_file = home.dir().path() / "child.pid";
  worker.scenario().spawn_child(child_pid_file).wait_line_ignoring_cancel().sleep_ms(60000);
  arm();
  auto answer = run_async(*begin("stubborn"));
  ASSERT_TRUE(testing::eventually([&] { return running("stubborn") && fs::exists(child_pid_file); }));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(cancel_prefetch(prefetches, "stubborn", 100ms).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  ASSERT_EQ(answer.wait_for(tarvoni::testing::scaled(20s)), std::future_status::ready);
  EXPECT_EQ(answer.get().error(), "Prefetch gagal.");
  // The worker and what it started are gone.
  const int child = std::stoi(*testing::read_text_file(child_pid_file));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
  EXPECT_FALSE(running("stubborn"));
  EXPECT_FALSE(labelled("stubborn"));
}

TEST_F(SourcePrefetch, ASecondPrefetchOfTheSameKeyKeepsTheRunningOne) {
  worker.scenario().wait_line().exit_with(0);
  arm();
  auto answer = run_async(*begin("dup"));
  ASSERT_TRUE(testing::eventually([&] { return running("dup") && worker_pid() != 0; }));
  const int first_pid = worker_pid();
  const auto flag_before = (*prefetches.cancel_flags->lock())->at("dup");

  // The second call is answered at once and changes nothing.
  EXPECT_EQ(begin("dup").error(), kPrefetchAlreadyRunning);
  EXPECT_EQ((*prefetches.cancel_flags->lock())->at("dup"), flag_before);
  EXPECT_TRUE(testing::process_is_alive(first_pid));
  EXPECT_TRUE(running("dup"));

  // The first still answers by its own worker's exit.
  (void)(*prefetches.running->lock())->at("dup").stdin_pipe.write_all("done\n");
  ASSERT_EQ(answer.wait_for(tarvoni::testing::scaled(20s)), std::future_status::ready);
  EXPECT_TRUE(answer.get().has_value());
  EXPECT_FALSE(running("dup"));
}

TEST_F(SourcePrefetch, ARaceForTheSameKeyEndsOnlyTheLaterWorker) {
  worker.scenario().wait_line().exit_with(0);
  arm();
  // Both calls passed their checks; the other one got its worker registered first.
  auto late = *begin("race");
  auto holder_process = start_holder();
  (*prefetches.running->lock())
      ->emplace("race", RunningPrefetch{*holder_process.take_stdin(), *holder_process.take_job_handle()});

  EXPECT_EQ(run(late).error(), kPrefetchAlreadyRunning);
  if (const int late_pid = worker_pid(); late_pid > 0) {
    EXPECT_FALSE(testing::process_is_alive(late_pid));  // the late worker was ended
  }
  EXPECT_TRUE(running("race"));  // the holder's entry stays
  EXPECT_TRUE(testing::process_is_alive(holder_process.pid()));
  EXPECT_FALSE(labelled("race"));
  (void)cancel_prefetch(prefetches, "race", 0ms);
  EXPECT_TRUE(holder_process.wait().has_value());
}

TEST_F(SourcePrefetch, AFinishedRunLeavesANewerEntryWhoseInputReusesItsDescriptor) {
  // The run's entry was taken away without raising its flag (a cancel that raised the flag of a
  // later call for the key), and a newer run of the key registered itself; its input pipe got the
  // same descriptor number as the first run's.
  worker.scenario().wait_line().exit_with(0);
  arm();
  auto answer = run_async(*begin("reuse"));
  ASSERT_TRUE(testing::eventually([&] { return running("reuse") && worker_pid() != 0; }));
  auto newer = start_holder();
  auto newer_stdin = *newer.take_stdin();
  RunningPrefetch first;
  {
    auto running = prefetches.running->lock();
    auto found = (*running)->find("reuse");
    first = std::move(found->second);
    (*running)->erase(found);
    // The first run's descriptor number now names the newer worker's input.
    const int reused = first.stdin_pipe.fd();
    ASSERT_EQ(::dup2(newer_stdin.fd(), reused), reused);
    newer_stdin.close();
    (*running)->emplace("reuse",
                        RunningPrefetch{std::move(first.stdin_pipe), *newer.take_job_handle(), next_prefetch_run_id()});
  }
  first.job.close();  // ends the first worker

  ASSERT_EQ(answer.wait_for(tarvoni::testing::scaled(20s)), std::future_status::ready);
  (void)answer.get();
  EXPECT_TRUE(running("reuse"));  // the newer run's entry stays
  EXPECT_TRUE(testing::process_is_alive(newer.pid()));
  (void)cancel_prefetch(prefetches, "reuse", 0ms);
  EXPECT_TRUE(newer.wait().has_value());
}

TEST_F(SourcePrefetch, RegistryAnswers) {
  EXPECT_TRUE(cancel_prefetch(prefetches, "never", 0ms).has_value());
  EXPECT_TRUE((*prefetches.running->lock())->empty());

  prefetches.cancel_flags->mark_broken();
  EXPECT_EQ(find_prefetch(prefetches, "k").error(), "Prefetch state unavailable.");
  EXPECT_EQ(cancel_prefetch(prefetches, "k", 0ms).error(), "Prefetch state unavailable.");
  PrefetchState other;
  other.running->mark_broken();
  EXPECT_EQ(cancel_prefetch(other, "k", 0ms).error(), "Prefetch state unavailable.");
  EXPECT_EQ(begin_prefetch(other, "https://e.com/v", "k", Json::object()).error(), "Prefetch state unavailable.");
}

}  // namespace
}  // namespace tarvoni::processing::test
