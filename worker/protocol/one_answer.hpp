#pragma once
// How a one-shot mode answers: one compact JSON value a line on standard output, or its refusal
// as one "refused" line (message and code, contract/worker_failures.hpp) on standard error with a
// non-zero exit code. Both are flushed at once.
#include <cstdio>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

// Exit code 0.
int print_answer(std::FILE* out, const Json& value);
// Exit code `code`.
int print_refusal(std::FILE* err, const Error& error, int code = 1);

}  // namespace tarvoni::worker
