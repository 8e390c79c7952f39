/*
 * Runs the worker once for an editor command and turns its output into one JSON value or an error
 * text. The JSON run is built on the process run, which callers can also use alone to judge the
 * raw output themselves.
 */
#include "results/editor_worker_run.hpp"

#include "processing/oneshot_run.hpp"

namespace tarvoni::results {

std::optional<Json> single_json_value(std::string_view output) {
  auto value = parse_json_reporting(output);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<platform::ProcessOutput> run_editor_process(processing::WorkerCommand worker, const std::vector<std::string>& args,
                                                   std::string_view start_failure_prefix, std::string_view stdin_bytes) {
  auto options = processing::oneshot_options(std::move(worker));
  // Appended, because `argv` may already hold what the worker command itself needs.
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  auto output = processing::run_oneshot(std::move(options), stdin_bytes);
  if (!output) return fail(processing::oneshot_failure_text(start_failure_prefix, output.error()));
  return output;
}

Result<Json> run_editor_worker(processing::WorkerCommand worker, const std::vector<std::string>& args,
                               const EditorRunTexts& texts, std::string_view stdin_bytes) {
  auto output = TRY(run_editor_process(std::move(worker), args, texts.start_failure_prefix, stdin_bytes));
  // The exit status is judged before the output, so JSON printed by a failed run is never
  // returned.
  if (!output.status.success()) return fail(processing::failed_run_message(output.stderr_bytes, texts.failed));
  auto value = single_json_value(output.stdout_bytes);
  if (!value) return fail(std::string(texts.invalid_output));
  return std::move(*value);
}

}  // namespace tarvoni::results
