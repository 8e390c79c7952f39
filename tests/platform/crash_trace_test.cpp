#include "platform/crash_trace.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

namespace tarvoni::platform {
namespace {

[[gnu::noinline]] void touch(volatile int* address) { *address = 1; }

// The report names the signal and is followed by the call stack; the process still ends by the
// signal itself, as its parent (and a core dump) would see without the report.
TEST(CrashTraceDeathTest, AFatalSignalIsReportedWithItsCallStackAndStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_trace();
        touch(static_cast<volatile int*>(nullptr));
      },
      ::testing::KilledBySignal(SIGSEGV),
      "Tarvoni crashed: signal 11 \\(SEGV\\) in thread [0-9]+; call stack:\n(.+\n)+end of call stack");
  EXPECT_EXIT(
      {
        install_crash_trace();
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "signal 6 \\(ABRT\\)");
}

// A trap (int3, as the web engine's own checks end) in a thread other than the main one: reported
// with that thread's id, and the process ends by SIGTRAP.
TEST(CrashTraceDeathTest, ATrapInAnotherThreadIsReportedWithThatThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_trace();
        std::fprintf(stderr, "process %d\n", static_cast<int>(::getpid()));
        std::thread([] { asm volatile("int3"); }).join();
      },
      ::testing::KilledBySignal(SIGTRAP), ::testing::Truly([](const std::string& output) {
        std::smatch found;
        const std::regex report(
            "process ([0-9]+)\n[\\s\\S]*Tarvoni crashed: signal 5 \\(TRAP\\) in thread ([0-9]+); call stack:\n[\\s\\S]+end of call stack");
        return std::regex_search(output, found, report) && found[1] != found[2];
      }));
}

struct sigaction g_earlier {};

// A handler installed after the trace that passes the faults it does not handle on to it, as
// JavaScriptCore's does: one report, and the process still ends by the signal rather than
// reporting the same fault over and over.
TEST(CrashTraceDeathTest, AHandlerInstalledLaterThatPassesTheFaultOnStillEndsTheProcessWithOneReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_trace();
        struct sigaction later {};
        later.sa_handler = [](int signal_number) { g_earlier.sa_handler(signal_number); };
        sigemptyset(&later.sa_mask);
        ::sigaction(SIGSEGV, &later, &g_earlier);
        touch(static_cast<volatile int*>(nullptr));
      },
      ::testing::KilledBySignal(SIGSEGV), ::testing::Truly([](const std::string& output) {
        std::size_t reports = 0;
        for (auto at = output.find("Tarvoni crashed"); at != std::string::npos;
             at = output.find("Tarvoni crashed", at + 1))
          ++reports;
        return reports == 1 && output.find("end of call stack") != std::string::npos;
      }));
}

}  // namespace
}  // namespace tarvoni::platform
