#pragma once
// How a one-shot mode answers: one compact JSON value a line on standard output, or a message on
// standard error with a non-zero exit code. Both are flushed at once.
#include <cstdio>
#include <string>

#include "core/json.hpp"

namespace tarvoni::worker {

// Exit code 0.
int print_answer(std::FILE* out, const Json& value);
// Exit code `code`.
int print_refusal(std::FILE* err, const std::string& message, int code = 1);

}  // namespace tarvoni::worker
