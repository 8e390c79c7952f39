#pragma once
// The built stand-in worker, for the cases that run it for real. The sanitizer build does not
// build it; there those cases skip (they run in the normal build).
#include <gtest/gtest.h>

#include <filesystem>

namespace tarvoni::multistream::test {

inline std::filesystem::path stand_in_worker() { return std::filesystem::path(TARVONI_BUILD_DIR) / "bin" / "worker"; }

#define SKIP_WITHOUT_STAND_IN_WORKER()             \
  if (!std::filesystem::exists(stand_in_worker())) \
  GTEST_SKIP() << "the stand-in worker is not built in this build folder"

}  // namespace tarvoni::multistream::test
