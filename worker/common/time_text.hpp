#pragma once
// Times as the worker writes them into its records.
#include <string>

namespace tarvoni::worker {

// Seconds rounded to whole milliseconds.
double round_ms(double seconds);
// Now, in UTC: "2026-01-31T12:00:00Z".
std::string now_iso8601();

}  // namespace tarvoni::worker
