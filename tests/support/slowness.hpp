#pragma once
// How much slower than a quiet machine this run is: TARVONI_TEST_SLOWNESS, measured once by
// scripts/run-tests at the start of a run (1 when unset or unreadable, at most 10). A test that
// limits how long something may take states a quiet machine's limit and stretches it by this
// figure, so the limit still catches a hang or a wait that should not be there, but not a busy
// machine.
#include <chrono>

namespace tarvoni::testing {

double test_slowness();

// `limit` stretched by the run's slowness.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

}  // namespace tarvoni::testing
