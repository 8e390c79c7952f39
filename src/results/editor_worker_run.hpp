#pragma once
// The one-shot worker runs of the editor's commands (edit context, review, version restore,
// intro preview, translation, framing): the worker with the null device as standard input and
// both streams read whole. Exit code 0 means the whole standard output is exactly one JSON value
// (white space around it allowed, nothing else: no log line, no second value); any other code
// answers the trimmed standard error, or the step's own text when that is blank.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::results {

struct EditorRunTexts {
  std::string_view start_failure_prefix;  // followed by the system's error text
  std::string_view failed;                // non-zero exit with a blank standard error
  std::string_view invalid_output;        // exit code 0 without exactly one JSON value
};

// Starts <worker> <args> and collects both streams and the exit status; a start failure answers
// the prefix and the system's error text. `stdin_bytes`, when not empty, is the worker's input.
Result<platform::ProcessOutput> run_editor_process(processing::WorkerCommand worker, const std::vector<std::string>& args,
                                                   std::string_view start_failure_prefix,
                                                   std::string_view stdin_bytes = {});

// The run with the rule above.
Result<Json> run_editor_worker(processing::WorkerCommand worker, const std::vector<std::string>& args,
                               const EditorRunTexts& texts, std::string_view stdin_bytes = {});

// The whole output as one JSON value, or nothing.
std::optional<Json> single_json_value(std::string_view output);

}  // namespace tarvoni::results
