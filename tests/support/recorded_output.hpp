#pragma once
// What our programs really send, kept as files for the interface's tests: the page's tests read
// tests/fixtures/recorded/<name>.json as the real output, and the test that produces it checks
// that a fresh run still has the recorded shape (the same members, with the same kinds of
// values). Running with TARVONI_RECORD_OUTPUT=1 writes the fresh output over the file instead.
#include <string_view>

#include "core/json.hpp"

namespace tarvoni::testing {

void expect_recorded_shape(const Json& real, std::string_view name);
// The same for output whose exact value the page relies on (a message it recognises).
void expect_recorded_value(const Json& real, std::string_view name);

// A recorded file as it is: the worker's output that another side's tests decode, or what the page
// really sends, recorded the other way round by the page's own tests (web/test/recorded.ts,
// expectRecordedPageOutput) for the host's and the worker's tests to decode.
Json read_recorded(std::string_view name);

}  // namespace tarvoni::testing
