#include "platform/crash_trace.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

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
      ::testing::KilledBySignal(SIGSEGV), "Tarvoni crashed: signal 11 \\(SEGV\\) in thread [0-9]+; call stack:\n(.+\n)+end of call stack");
  EXPECT_EXIT(
      {
        install_crash_trace();
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "signal 6 \\(ABRT\\)");
}

}  // namespace
}  // namespace tarvoni::platform
