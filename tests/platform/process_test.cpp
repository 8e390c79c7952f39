/*
 * Runs real child processes to check how they are started, fed, waited for, killed and reaped, and
 * how pipe output is cut into lines. Many tests script a FakeWorker, write its scenario, start it,
 * and afterwards compare the record it left with what was sent. Others use small system programs
 * or Python where the kernel's view matters, such as open descriptors or signal masks. The
 * scenario must be written before the start, and pipe ends are taken from the process before they
 * are used. Waits for outside events poll or use a scaled limit, so slow machines don't decide the
 * result.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_worker.hpp"
#include "support/slowness.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeWorker;
using testing::process_is_alive;
using testing::ScopedEnvironment;
using testing::TempDir;

// Options that run a piece of Python code, passed as one argument so that no shell quoting is
// needed.
ProcessOptions python(std::string code) {
  ProcessOptions options;
  options.argv = {"/usr/bin/python3", "-c", std::move(code)};
  return options;
}

// Reads until the end of the stream. A result from next() has two layers: an error, or success
// with an optional line that is empty at the end. An empty line in the stream is a present but
// empty string and doesn't stop the loop.
std::vector<std::string> all_lines(ReadPipe& pipe, LineReader::DroppedLine dropped = {}) {
  LineReader reader(pipe, kMaxPipeLineBytes, std::move(dropped));
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.next();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns lines.
    EXPECT_TRUE(line) << line.error();
    if (!line || !*line) return lines;
    lines.push_back(**line);
  }
}

// The lines of `bytes` written into a pipe by a thread of its own.
std::vector<std::string> lines_through_pipe(const std::string& bytes, LineReader::DroppedLine dropped = {}) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2";
    return {};
  }
  ReadPipe read_end(fds[0]);
  WritePipe write_end(fds[1]);
  // Writing needs its own thread because a pipe holds a limited amount: with long input, a single
  // thread would block in the write before it read anything. The close afterwards gives the reader
  // its end of stream.
  std::thread writer([&] {
    EXPECT_TRUE(write_end.write_all(bytes));
    write_end.close();
  });
  // Reading to the end comes before the join. The other way round, a writer blocked on a full pipe
  // would never finish.
  auto lines = all_lines(read_end, std::move(dropped));
  writer.join();
  return lines;
}

class ProcessTest : public ::testing::Test {
 protected:
  // Declared before the worker, whose initializer uses its path. Members are built in this order
  // and destroyed in reverse, so the folder outlives the worker.
  TempDir dir{"tarvoni-process"};
  FakeWorker worker{dir.path()};

  Process start(const ProcessOptions& options) {
    auto process = start_process(options);
    if (!process) ADD_FAILURE() << process.error();
    return std::move(*process);
  }
};

TEST_F(ProcessTest, ArgvReachesTheProgramVerbatim) {
  ASSERT_TRUE(worker.write_scenario());
  // Quotes, shell syntax, an empty string, a wildcard and a line break would each be changed,
  // split or lost if a shell came between. Each must arrive as one argument.
  const std::vector<std::string> args = {
      "two words", "\"double\" and 'single'", "$(touch /tmp/x) `id` ;|&", "", "*", "back\\slash", "line\nbreak",
      "ünïcödé"};
  auto process = start(worker.options(args, Stdio::Null, Stdio::Null, Stdio::Null));
  auto status = process.wait();
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->success()) << status->text();
  auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  // The extra entry is argv[0], the program itself, which the next comparison skips.
  ASSERT_EQ(record->argv.size(), args.size() + 1);
  EXPECT_EQ(std::vector<std::string>(record->argv.begin() + 1, record->argv.end()), args);
  // Equal pids show that the started process is the worker itself and not a wrapper around it.
  EXPECT_EQ(record->pid, process.pid());
}

TEST_F(ProcessTest, EnvironmentOverlaySetsAndRemovesOverTheInheritedOne) {
  ScopedEnvironment env;
  env.set("TARVONI_KEPT", "inherited");
  env.set("TARVONI_REMOVED", "should go");
  env.set("TARVONI_REPLACED", "old");
  worker.scenario().record_environment({"TARVONI_KEPT", "TARVONI_REMOVED", "TARVONI_REPLACED", "TARVONI_ADDED"});
  ASSERT_TRUE(worker.write_scenario());
  auto options = worker.options({}, Stdio::Null, Stdio::Null, Stdio::Null);
  // In the overlay nullopt removes a variable, while an empty string sets it to empty.
  // TARVONI_KEPT isn't mentioned and so must be inherited.
  options.environment.emplace_back("TARVONI_REMOVED", std::nullopt);
  options.environment.emplace_back("TARVONI_REPLACED", "new value with = and spaces");
  options.environment.emplace_back("TARVONI_ADDED", "");
  auto process = start(options);
  ASSERT_TRUE(process.wait());
  auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  using Env = std::map<std::string, std::optional<std::string>>;
  // The record makes the same distinction: TARVONI_ADDED is present and empty, TARVONI_REMOVED is
  // absent.
  EXPECT_EQ(record->environment, (Env{{"TARVONI_ADDED", ""},
                                      {"TARVONI_KEPT", "inherited"},
                                      {"TARVONI_REMOVED", std::nullopt},
                                      {"TARVONI_REPLACED", "new value with = and spaces"}}));
}

TEST_F(ProcessTest, RunsInTheGivenWorkingFolder) {
  ASSERT_TRUE(worker.write_scenario());
  const auto folder = dir.make_dir("work folder");
  auto options = worker.options({}, Stdio::Null, Stdio::Null, Stdio::Null);
  options.working_dir = folder;
  auto process = start(options);
  ASSERT_TRUE(process.wait());
  auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(std::filesystem::path(record->cwd), folder);
}

TEST_F(ProcessTest, ExitStatusTexts) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeWorkerScenario&)> script;
    std::string text;
    bool success;
  };
  // An ended child is described by its exit code or by the signal that killed it. Exit code 255 is
  // the largest a process can report, and only code 0 counts as success.
  const std::vector<Case> cases = {
      {"normal end", [](auto&) {}, "exit code: 0", true},
      {"exit 3", [](auto& s) { s.exit_with(3); }, "exit code: 3", false},
      {"exit 255", [](auto& s) { s.final_exit_code(255); }, "exit code: 255", false},
      {"SIGTERM", [](auto& s) { s.die_by_signal(SIGTERM); }, "signal: 15", false},
      {"SIGKILL", [](auto& s) { s.die_by_signal(SIGKILL); }, "signal: 9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has a worker of its own name in the shared folder.
    FakeWorker one(dir.path(), c.name);
    c.script(one.scenario());
    ASSERT_TRUE(one.write_scenario());
    auto process = start(one.options({}, Stdio::Null, Stdio::Null, Stdio::Null));
    auto status = process.wait();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->text(), c.text);
    EXPECT_EQ(status->success(), c.success);
    // A second wait answers the same status (it is kept, the pid is not waited for again).
    auto again = process.wait();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), c.text);
  }
}

TEST_F(ProcessTest, StartFailuresAnswerTheSystemErrorText) {
  const auto not_executable = dir.write_file("plain.txt", "just text");
  const auto bad_interpreter = dir.write_file("script", "#!/nonexistent/interpreter\n");
  // The script must be executable, or the start would fail with "Permission denied" before its
  // missing interpreter mattered.
  std::filesystem::permissions(bad_interpreter, std::filesystem::perms::owner_all);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::optional<std::filesystem::path> working_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string message;
  };
  // Failures come back from the start itself, not as an exit code of a child. In the overlay row
  // "sh" exists on the usual PATH, but the overlay's PATH names only the test folder, so the
  // search must use the child's value. The NUL row gives its length, 3, because a plain literal
  // would end at "a"; argv strings end at a NUL, so such an argument can't be passed on whole.
  const std::vector<Case> cases = {
      {"missing path", {(dir.path() / "missing").string()}, {}, {}, "No such file or directory (os error 2)"},
      {"name not on PATH", {"tarvoni-no-such-program"}, {}, {}, "No such file or directory (os error 2)"},
      {"name on a PATH the overlay removes",
       {"sh"},
       {},
       {{"PATH", dir.path().string()}},
       "No such file or directory (os error 2)"},
      {"not executable", {not_executable.string()}, {}, {}, "Permission denied (os error 13)"},
      {"interpreter missing", {bad_interpreter.string()}, {}, {}, "No such file or directory (os error 2)"},
      {"folder as program", {dir.path().string()}, {}, {}, "Permission denied (os error 13)"},
      {"missing working folder", {"true"}, dir.path() / "nowhere", {}, "No such file or directory (os error 2)"},
      {"empty argv", {}, {}, {}, "No such file or directory (os error 2)"},
      {"NUL in an argument", {"true", std::string("a\0b", 3)}, {}, {}, "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOptions options;
    options.argv = c.argv;
    options.working_dir = c.working_dir;
    options.environment = c.environment;
    options.stdout_mode = Stdio::Pipe;
    auto process = start_process(options);
    ASSERT_FALSE(process);
    EXPECT_EQ(process.error(), c.message);
  }
}

TEST_F(ProcessTest, WaitForTimesOutWhileRunningAndAnswersOnceEnded) {
  // The worker blocks until it gets a line, so the test decides when it ends.
  worker.scenario().wait_line().exit_with(7);
  ASSERT_TRUE(worker.write_scenario());
  auto process = start(worker.options({}, Stdio::Pipe, Stdio::Null, Stdio::Null));
  auto input = process.take_stdin();
  ASSERT_TRUE(input);

  auto early = process.try_wait();
  ASSERT_TRUE(early) << early.error();
  // The outer result says that asking worked; the empty inner value says that the child is still
  // running.
  EXPECT_FALSE(*early);
  const auto before = std::chrono::steady_clock::now();
  auto timed_out = process.wait_for(80ms);
  ASSERT_TRUE(timed_out) << timed_out.error();
  EXPECT_FALSE(*timed_out);
  // Only the lower bound is checked, since a busy machine may wake the caller later than 80 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 80ms);

  ASSERT_TRUE(input->write_all("go\n"));
  auto ended = process.wait_for(tarvoni::testing::scaled(20s));
  ASSERT_TRUE(ended) << ended.error();
  ASSERT_TRUE(*ended);
  EXPECT_EQ((*ended)->text(), "exit code: 7");
  // The child has been reaped by now, so this answer must come from the kept status.
  auto later = process.try_wait();
  ASSERT_TRUE(later && *later);
  EXPECT_EQ((*later)->text(), "exit code: 7");
}

TEST_F(ProcessTest, TerminateKillsAndIsHarmlessOnceEnded) {
  // A minute is far longer than the test needs, so an end before that comes from the kill.
  worker.scenario().sleep_ms(60'000);
  ASSERT_TRUE(worker.write_scenario());
  auto process = start(worker.options({}, Stdio::Null, Stdio::Null, Stdio::Null));

  // A wait blocked in another thread is woken by the kill.
  std::optional<Result<ExitStatus>> waited;
  std::thread waiter([&] { waited = process.wait(); });
  // Gives the other thread time to block in wait(). Should it be later than that, the status is
  // still the same.
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(process.terminate());
  waiter.join();
  ASSERT_TRUE(waited && *waited) << (waited ? waited->error() : "no result");
  EXPECT_EQ((*waited)->text(), "signal: 9");
  // The child has ended and been waited for, and a further terminate still answers success.
  EXPECT_TRUE(process.terminate());
}

TEST_F(ProcessTest, DroppingTheJobHandleKillsTheWholeGroup) {
  const auto pid_file = dir.path() / "grandchild.pid";
  // The worker starts a child of its own and puts that pid in the file, then waits for input. The
  // grandchild isn't known to the test's Process, so only a kill of the group reaches it.
  worker.scenario().spawn_child(pid_file).wait_line();
  ASSERT_TRUE(worker.write_scenario());
  auto options = worker.options({}, Stdio::Pipe, Stdio::Null, Stdio::Null);
  options.kill_on_close = true;
  auto process = start(options);
  // Held until the end of the test. A closed stdin would give the worker an end of input, and it
  // could then end without being killed.
  auto input = process.take_stdin();
  auto job = process.take_job_handle();
  ASSERT_TRUE(job && job->is_open());
  EXPECT_FALSE(process.take_job_handle()) << "the handle is taken once";

  // The grandchild starts some time after the worker, so the file is polled for before it is read.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pid_file); }));
  const int grandchild = std::stoi(*testing::read_text_file(pid_file));
  EXPECT_TRUE(process_is_alive(grandchild));

  // Closing the handle is the only thing done to end the worker here; no terminate is called.
  job.reset();
  auto status = process.wait_for(tarvoni::testing::scaled(10s));
  ASSERT_TRUE(status && *status);
  EXPECT_EQ((*status)->text(), "signal: 9");
  // Polled, because the test waits only for the worker and the grandchild may disappear a little
  // later.
  EXPECT_TRUE(eventually([&] { return !process_is_alive(grandchild); }));
}

TEST_F(ProcessTest, TerminateOfAKillOnCloseChildTakesItsGroupToo) {
  const auto pid_file = dir.path() / "grandchild.pid";
  worker.scenario().spawn_child(pid_file).sleep_ms(60'000);
  ASSERT_TRUE(worker.write_scenario());
  auto options = worker.options({}, Stdio::Null, Stdio::Null, Stdio::Null);
  options.kill_on_close = true;
  auto process = start(options);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pid_file); }));
  const int grandchild = std::stoi(*testing::read_text_file(pid_file));
  // The job handle was never taken, so this covers the group kill by terminate() alone.
  ASSERT_TRUE(process.terminate());
  ASSERT_TRUE(process.wait());
  EXPECT_TRUE(eventually([&] { return !process_is_alive(grandchild); }));
}

// The child's fate when the program that started it dies without cleaning up: a helper parent
// is forked, starts a sleeper and vanishes.
TEST(ProcessParentDeath, KillOnCloseChildDiesWithItsParentOthersSurvive) {
  for (const bool kill_on_close : {true, false}) {
    SCOPED_TRACE(kill_on_close ? "kill on close" : "plain");
    // Carries the sleeper's pid from the helper to this program, which can't learn it otherwise
    // since the sleeper isn't its own child.
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
      ProcessOptions options;
      options.argv = {"sleep", "60"};
      options.kill_on_close = kill_on_close;
      auto process = start_process(options);
      // A failed start is reported as -1, so the parent reads a value in either case.
      const int pid = process ? process->pid() : -1;
      (void)!::write(report[1], &pid, sizeof pid);
      ::_exit(0);  // no destructors, no job handle closed: as if the program crashed
    }
    ::close(report[1]);
    int child = -1;
    // The parent's write end is closed before this read. If the helper died without reporting, the
    // read would then return 0 and fail the test instead of blocking forever.
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(report[0]);
    ::waitpid(helper, nullptr, 0);
    // Also guards the kill below: a pid of -1 would address every process this user may signal,
    // and 0 the test's own group.
    ASSERT_GT(child, 0);
    if (kill_on_close) {
      EXPECT_TRUE(eventually([&] { return !process_is_alive(child); }));
    } else {
      // Leaves time for a wrong kill to show. The survivor is then killed by hand, as nothing else
      // would end it before its 60 seconds are over.
      std::this_thread::sleep_for(100ms);
      EXPECT_TRUE(process_is_alive(child));
      ::kill(child, SIGKILL);
    }
  }
}

// PR_SET_PDEATHSIG follows the thread that forked; a child started from a thread that ends at
// once must still live.
TEST_F(ProcessTest, KillOnCloseChildOutlivesTheThreadThatStartedIt) {
  worker.scenario().sleep_ms(60'000);
  ASSERT_TRUE(worker.write_scenario());
  // Lives outside the thread so the child can be checked after the thread has ended.
  std::optional<Process> process;
  // The join ends the starting thread before the first check. An ASSERT inside leaves only the
  // lambda, so the test checks again below that a process was stored.
  std::thread([&] {
    auto options = worker.options({}, Stdio::Null, Stdio::Null, Stdio::Null);
    options.kill_on_close = true;
    auto started = start_process(options);
    ASSERT_TRUE(started) << started.error();
    process.emplace(std::move(*started));
  }).join();
  ASSERT_TRUE(process);
  // Running out of time is the wanted outcome: after 300 ms the child must still have no status.
  auto status = process->wait_for(300ms);
  ASSERT_TRUE(status);
  EXPECT_FALSE(*status) << "ended early: " << (*status)->text();
  ASSERT_TRUE(process->terminate());
  ASSERT_TRUE(process->wait());
}

// The child sees the three standard streams and nothing else, even while other threads start
// processes with pipes and the program holds a descriptor opened without O_CLOEXEC.
TEST(ProcessDescriptors, NothingButTheStandardStreamsReachesTheChild) {
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);  // deliberately inheritable
  // Lists the child's own descriptors and prints those above 2. Listing the folder opens a
  // descriptor too, but it is closed again by the time its link is read, which raises OSError and
  // is skipped. Empty output therefore means nothing leaked.
  const std::string lister =
      "import os\n"
      "for name in os.listdir('/proc/self/fd'):\n"
      "    try:\n"
      "        target = os.readlink('/proc/self/fd/' + name)\n"
      "    except OSError:\n"
      "        continue\n"
      "    if int(name) > 2:\n"
      "        print(name, target)\n";
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can append to its own element
  // without a lock.
  std::vector<std::string> outputs(6);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    threads.emplace_back([&, i] {
      // Six threads with three rounds make 18 starts that overlap, each with its own pipes that
      // the others must not inherit.
      for (int round = 0; round < 3; ++round) {
        auto options = python(lister);
        options.stdin_mode = Stdio::Pipe;
        auto result = run_to_end(options, "x");
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(result->status.success()) << result->stderr_bytes;
        outputs[i] += result->stdout_bytes;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& output : outputs) EXPECT_EQ(output, "");
  ::close(leaky[0]);
  ::close(leaky[1]);
}

TEST(ProcessPipes, RunToEndFeedsStdinWhileDrainingBothStreams) {
  // The child fills stderr far beyond a pipe's capacity before it reads any input, and the input
  // is larger than a pipe too: sequential writing or reading would deadlock.
  auto options = python(
      "import sys\n"
      "sys.stderr.write('e' * 1000000); sys.stderr.flush()\n"
      "data = sys.stdin.buffer.read()\n"
      "sys.stdout.buffer.write(data[::-1])\n");
  options.stdin_mode = Stdio::Pipe;
  std::string input(1'500'000, 'a');
  // Every seventh byte becomes a digit: index 0 gives '0', 7 gives '7' and 14 gives '4'. Without
  // them the reversed input would equal the input, and lost order would go unnoticed.
  for (std::size_t i = 0; i < input.size(); i += 7) input[i] = static_cast<char>('0' + i % 10);
  auto result = run_to_end(options, input);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->status.success()) << result->status.text();
  EXPECT_EQ(result->stderr_bytes.size(), 1'000'000u);
  EXPECT_EQ(result->stdout_bytes, std::string(input.rbegin(), input.rend()));
}

TEST(ProcessPipes, RunToEndToleratesAChildThatIgnoresItsInput) {
  ProcessOptions options;
  options.argv = {"sh", "-c", "echo done; exit 4"};
  options.stdin_mode = Stdio::Pipe;
  // Four million bytes don't fit in a pipe, so the write is cut short when the shell exits. That
  // must not count as a failure of the run: output and exit code still come back.
  auto result = run_to_end(options, std::string(4'000'000, 'z'));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->stdout_bytes, "done\n");
  EXPECT_EQ(result->status.text(), "exit code: 4");
}

TEST(ProcessPipes, WritingToAnEndedChildFailsWithoutSigpipe) {
  ProcessOptions options;
  options.argv = {"true"};
  options.stdin_mode = Stdio::Pipe;
  auto process = start_process(options);
  ASSERT_TRUE(process) << process.error();
  auto input = process->take_stdin();
  ASSERT_TRUE(input);
  // Waiting first makes sure the child's read end is closed, so the write can't succeed by landing
  // in the pipe's buffer.
  ASSERT_TRUE(process->wait());
  // Were SIGPIPE raised, the default action would end this test program here.
  auto written = input->write_all(std::string(100'000, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
}

// The reader goes away while a long write is blocked in the middle: the kernel raises SIGPIPE with
// a short count, which must not end this program either.
TEST(ProcessPipes, AReaderGoneMidWriteFailsWithoutSigpipe) {
  ProcessOptions options;
  // The sleep gives the write time to fill the pipe and block. Then head takes a single byte and
  // the shell ends, leaving most of the 8 MiB unwritten.
  options.argv = {"sh", "-c", "sleep 0.3; head -c 1 >/dev/null"};
  options.stdin_mode = Stdio::Pipe;
  auto process = start_process(options);
  ASSERT_TRUE(process) << process.error();
  auto input = process->take_stdin();
  ASSERT_TRUE(input);
  auto written = input->write_all(std::string(8 * 1024 * 1024, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
  ASSERT_TRUE(process->wait());
}

// The child starts as a program expects: nothing blocked (the spawning thread blocks every signal),
// SIGPIPE back to its default although we ignore it, and what else we ignore still ignored, as
// exec leaves it.
TEST(ProcessPipes, ChildGetsTheDefaultSigpipeEvenWhenWeIgnoreIt) {
  struct sigaction ignore {
  }, previous_pipe{}, previous_usr2{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous_pipe);
  ::sigaction(SIGUSR2, &ignore, &previous_usr2);
  ProcessOptions options;
  // The grep process is itself the child, so /proc/self/status shows its own state. The pattern
  // picks the SigBlk and SigIgn lines.
  options.argv = {"grep", "^Sig[BI]", "/proc/self/status"};
  auto result = run_to_end(options);
  ::sigaction(SIGPIPE, &previous_pipe, nullptr);
  ::sigaction(SIGUSR2, &previous_usr2, nullptr);
  // Both old actions are restored before this check, since a failed ASSERT leaves the test and
  // would otherwise keep the signals ignored for later tests.
  ASSERT_TRUE(result) << result.error();
  // Reads the hexadecimal number after a name in the output. A missing line answers all ones,
  // which fails the checks that expect zero instead of passing them by accident.
  auto mask = [&](std::string_view name) {
    const auto at = result->stdout_bytes.find(name);
    if (at == std::string::npos) return ~0ull;
    const auto digits = result->stdout_bytes.find_first_of("0123456789abcdef", at + name.size());
    return std::stoull(result->stdout_bytes.substr(digits), nullptr, 16);
  };
  const unsigned long long ignored = mask("SigIgn:");
  // Signal n is bit n - 1 of the mask. SIGPIPE is 13 on Linux, so its bit is 12, or 1000 in
  // hexadecimal.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << result->stdout_bytes;
  EXPECT_NE(ignored & (1ull << (SIGUSR2 - 1)), 0u) << result->stdout_bytes;
  EXPECT_EQ(mask("SigBlk:"), 0u) << result->stdout_bytes;
}

TEST(ProcessPipes, DroppedUnwaitedChildIsReapedInTheBackground) {
  ProcessOptions options;
  options.argv = {"true"};
  int pid = -1;
  {
    auto process = start_process(options);
    ASSERT_TRUE(process) << process.error();
    // Kept outside the block, because the process object is destroyed at its end without any wait.
    pid = process->pid();
  }
  // An ended child keeps its /proc entry until it is waited for, so the entry's disappearance
  // shows that it was reaped.
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }))
      << "pid " << pid << " left as a zombie";
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineReaderTest, SplitsStreamsIntoLines) {
  const std::string long_line(20'000, 'x');
  const std::string boundary(8191, 'y');  // "\r" ends the first 8 KiB read, "\n" begins the next
  // A line ends at "\n", and one "\r" directly before it goes too. A "\r" elsewhere, or at the end
  // of the stream without "\n", belongs to the line. Text after the last "\n" counts as a line,
  // but a final "\n" doesn't add an empty one: "\n\nx\n\n" gives four lines, not five.
  const std::vector<LineCase> cases = {
      {"empty stream", "", {}},
      {"plain lines", "one\ntwo\n", {"one", "two"}},
      {"no final newline", "one\ntwo", {"one", "two"}},
      {"CRLF", "one\r\ntwo\r\n", {"one", "two"}},
      {"CRLF split across reads", boundary + "\r\nnext", {boundary, "next"}},
      {"lone CR inside", "a\rb\n", {"a\rb"}},
      {"CR at the very end stays", "tail\r", {"tail\r"}},
      {"empty lines", "\n\nx\n\n", {"", "", "x", ""}},
      {"invalid UTF-8 kept raw", "\xff\xfe ok \xc3\x28\n\xe2\x82", {"\xff\xfe ok \xc3\x28", "\xe2\x82"}},
      {"longer than the buffer", long_line + "\nshort\n" + long_line, {long_line, "short", long_line}},
      {"NUL bytes", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_through_pipe(c.bytes), c.lines);
  }
}

TEST(LineReaderTest, ALineOverItsCapIsSkippedAndCounted) {
  // Three times the cap, so the reader has to go on skipping well after the limit is passed.
  const std::string huge(3 * kMaxPipeLineBytes, 'x');
  const std::string at_cap(kMaxPipeLineBytes, 'y');
  // The cap itself is still allowed; one byte more drops the whole line. The reported length
  // leaves out the "\n", so the second row reports the cap plus one. An overlong line without a
  // "\n" is reported when the stream ends.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<std::size_t> dropped;
  } cases[] = {
      {"at the cap", at_cap + "\nnext\n", {at_cap, "next"}, {}},
      {"one byte over", at_cap + "y\nnext\n", {"next"}, {kMaxPipeLineBytes + 1}},
      {"between lines", "a\n" + huge + "\nb\n", {"a", "b"}, {huge.size()}},
      {"cut off by the end", "a\n" + huge, {"a"}, {huge.size()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> dropped;
    // The callback runs on this thread, since only the writing is done by another one, so the
    // vector needs no lock.
    EXPECT_EQ(lines_through_pipe(c.bytes, [&](std::size_t length) { dropped.push_back(length); }), c.lines);
    EXPECT_EQ(dropped, c.dropped);
  }
}

TEST_F(ProcessTest, FakeWorkerSessionOverPipes) {
  // The script runs in order: three lines of output, one of errors, then two waits for input. The
  // first wait takes a "cancel" as an ordinary line, the second prints "cancelled" and ends with
  // code 3.
  worker.scenario()
      .record_environment({"FAKE_WORKER_SCENARIO"})
      .stdout_line("ready")
      .stdout_bytes("raw \xff\xfe\r\n")
      .stdout_json({{"event", "progress"}, {"value", 0.5}})
      .stderr_line("a warning")
      .wait_line_ignoring_cancel()
      .wait_line_obeying_cancel("cancelled", 3);
  ASSERT_TRUE(worker.write_scenario());
  auto process = start(worker.options({"--job", "1"}));
  auto input = process.take_stdin();
  auto output = process.take_stdout();
  auto errors = process.take_stderr();
  ASSERT_TRUE(input && output && errors);
  EXPECT_FALSE(process.take_stdout()) << "each pipe is taken once";

  // Reads from the taken pipe, which must stay alive as long as the reader.
  LineReader lines(*output);
  // A failed ASSERT in here leaves only the lambda, so the later steps still run.
  auto expect_line = [&](const std::string& expected) {
    auto line = lines.next();
    ASSERT_TRUE(line && *line) << "expected " << expected;
    EXPECT_EQ(**line, expected);
  };
  expect_line("ready");
  expect_line("raw \xff\xfe");
  expect_line(R"({"event":"progress","value":0.5})");
  ASSERT_TRUE(input->write_all("cancel\n"));  // ignored by the first wait
  ASSERT_TRUE(input->write_all("cancel\n"));  // obeyed by the second
  expect_line("cancelled");
  // The worker's end closes its stdout, which is seen as success without a line.
  auto end = lines.next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
  auto status = process.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "exit code: 3");
  // Reading only after the wait works because the single warning fits in the pipe's buffer. A
  // child that wrote more than that would block and never end.
  auto error_text = errors->read_to_end();
  ASSERT_TRUE(error_text);
  EXPECT_EQ(*error_text, "a warning\n");

  auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->stdin_lines, (std::vector<std::string>{"cancel", "cancel"}));
  EXPECT_EQ(record->argv.back(), "1");
  EXPECT_EQ(record->environment.at("FAKE_WORKER_SCENARIO"), worker.scenario_file().string());
}

TEST_F(ProcessTest, FakeWorkerRecordSurvivesAKill) {
  worker.scenario().read_stdin_to_end();
  ASSERT_TRUE(worker.write_scenario());
  auto process = start(worker.options({}, Stdio::Pipe, Stdio::Null, Stdio::Null));
  auto input = process.take_stdin();
  ASSERT_TRUE(input->write_all("first\nsecond \xff\n"));
  // The record is polled while the worker still runs, because a kill before both lines were noted
  // would leave fewer of them.
  ASSERT_TRUE(eventually([&] {
    auto record = worker.record();
    return record && record->stdin_lines.size() == 2;
  }));
  ASSERT_TRUE(process.terminate());
  ASSERT_TRUE(process.wait());
  auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  // The pipe carried the raw byte ff, but the record holds it as U+FFFD.
  EXPECT_EQ(record->stdin_lines, (std::vector<std::string>{"first", "second \xef\xbf\xbd"}));
  // The input is still open when the kill comes, so the worker never saw the end of it.
  EXPECT_FALSE(record->stdin_eof);
}

}  // namespace
}  // namespace tarvoni::platform
