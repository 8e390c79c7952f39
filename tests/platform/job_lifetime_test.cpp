// Job lifetimes: a job's escapees end with it, one-shot runs end at their limit and with their
// job, and shutdown ends every job and starts nothing more. Each case runs as a process of its own
// (CTest runs every test alone), so the shutdown case leaves no trace in the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/process.hpp"
#include "support/fake_worker.hpp"
#include "support/slowness.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeWorker;
using testing::process_is_alive;
using testing::TempDir;

int read_pid(const std::filesystem::path& file) {
  int pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

class JobLifetime : public ::testing::Test {
 protected:
  TempDir dir{"tarvoni-jobs"};
  FakeWorker worker{dir.path()};
  std::filesystem::path escapee_file = dir.path() / "escapee.pid";

  ProcessOptions job_options() {
    auto options = worker.options({}, Stdio::Null, Stdio::Pipe, Stdio::Pipe);
    options.kill_on_close = true;
    return options;
  }
};

// A child that left the group with setsid carries the job's mark and dies with the job.
TEST_F(JobLifetime, AnEscapeeEndsWithItsJob) {
  worker.scenario().spawn_escaping_child(escapee_file).sleep_ms(60'000);
  ASSERT_TRUE(worker.write_scenario());
  auto process = start_process(job_options());
  ASSERT_TRUE(process) << process.error();
  auto job = process->take_job_handle();
  ASSERT_TRUE(job && job->is_open());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(escapee_file); }));
  const int escapee = read_pid(escapee_file);
  ASSERT_GT(escapee, 0);
  EXPECT_NE(::getpgid(escapee), process->pid());  // it really left the group

  const auto marked = marked_job_processes(process->pid());
  EXPECT_NE(std::find(marked.begin(), marked.end(), escapee), marked.end());

  job->close();
  EXPECT_TRUE(eventually([&] { return !process_is_alive(escapee); }, 2s));
  EXPECT_TRUE(eventually([&] { return !process_is_alive(process->pid()); }, 2s));
}

// The child's mark names this program and the group it leads.
TEST_F(JobLifetime, TheMarkNamesProgramAndGroup) {
  worker.scenario().record_environment({std::string(kJobMarkVariable)});
  ASSERT_TRUE(worker.write_scenario());
  auto run = run_to_end(job_options());
  ASSERT_TRUE(run) << run.error();
  auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  const auto& mark = record->environment[std::string(kJobMarkVariable)];
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(std::stoi(mark->substr(mark->find('.') + 1)), record->pid);
  EXPECT_EQ(mark->substr(0, mark->find('.')), std::to_string(::getpid()));
}

// A run whose child has ended is not held up by an escapee keeping its output pipes: the
// escapee goes with the job and the output written is still read.
TEST_F(JobLifetime, RunToEndIsNotHeldByAnEscapeeKeepingThePipes) {
  worker.scenario().stdout_line("result").spawn_escaping_child(escapee_file);
  ASSERT_TRUE(worker.write_scenario());
  const auto started = std::chrono::steady_clock::now();
  auto run = run_to_end(job_options());
  ASSERT_TRUE(run) << run.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(10s));
  EXPECT_EQ(run->stdout_bytes, "result\n");
  EXPECT_TRUE(run->status.success());
  EXPECT_TRUE(eventually([&] { return !process_is_alive(read_pid(escapee_file)); }, 2s));
}

TEST_F(JobLifetime, RunToEndEndsTheJobAtTheTimeLimit) {
  worker.scenario().spawn_child(escapee_file).sleep_ms(60'000);
  ASSERT_TRUE(worker.write_scenario());
  const auto started = std::chrono::steady_clock::now();
  auto run = run_to_end(job_options(), {}, 300ms);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "timed out after 300 milliseconds");
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(5s));
  EXPECT_TRUE(eventually([&] { return !process_is_alive(read_pid(escapee_file)); }, 2s));

  auto whole_seconds = run_to_end(job_options(), {}, 1s);
  ASSERT_FALSE(whole_seconds);
  EXPECT_EQ(whole_seconds.error(), "timed out after 1 second");
}

// Shutdown: every job ends (taken or not, escapees too) and nothing starts any more.
TEST_F(JobLifetime, EndEveryJobEndsThemAllAndStartsNothingMore) {
  worker.scenario().spawn_escaping_child(escapee_file).sleep_ms(60'000);
  ASSERT_TRUE(worker.write_scenario());
  auto taken = start_process(job_options());
  auto untaken = start_process(job_options());
  ASSERT_TRUE(taken && untaken);
  auto job = taken->take_job_handle();
  ASSERT_TRUE(job);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(escapee_file); }));
  EXPECT_EQ(open_job_count(), 2u);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(end_every_job(1s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(1s));
  EXPECT_TRUE(eventually([&] { return !process_is_alive(taken->pid()); }, 1s));
  EXPECT_TRUE(eventually([&] { return !process_is_alive(untaken->pid()); }, 1s));
  EXPECT_TRUE(marked_job_processes(0).empty());

  auto refused = start_process(job_options());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kProcessesClosed);
  ProcessOptions plain;
  plain.argv = {"true"};
  EXPECT_FALSE(start_process(plain));
}

}  // namespace
}  // namespace tarvoni::platform
