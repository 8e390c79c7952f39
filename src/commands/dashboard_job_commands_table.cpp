/*
 * Connects the dashboard job commands to the processing functions. Each body builds a
 * DashboardJobContext from the call's CommandContext, adds the decoded arguments and returns the
 * function's result as the answer. They are all synchronous, so the processing functions are
 * called within the command's run and not as work for the blocking pool.
 */
#include "commands/dashboard_job_commands_table.hpp"

#include <optional>
#include <string>

#include "processing/dashboard_job_commands.hpp"

namespace tarvoni::commands {

namespace {

// Built afresh for each call; the values are given by position, so their order must match
// DashboardJobContext.
processing::DashboardJobContext job_context(CommandContext& ctx) {
  return processing::DashboardJobContext{ctx.app, ctx.states.worker, ctx.states.processing, ctx.states.budget};
}

}  // namespace

void register_dashboard_job_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;

  // options is passed on as raw JSON: null is accepted, but a missing key is refused. The two
  // folders may be missing or null, and both are optional text, so only their order here ties them
  // to the right parameters.
  table.add(command(
      "start_job", sync,
      [](CommandContext& ctx, std::string url, Json options, std::optional<std::string> download_output_dir,
         std::optional<std::string> render_output_dir) {
        return processing::start_job_command(job_context(ctx), url, std::move(options), std::move(download_output_dir),
                                             std::move(render_output_dir));
      },
      arg<kind::Text>("url"), arg<kind::Value>("options"), arg<kind::Optional<kind::Text>>("downloadOutputDir"),
      arg<kind::Optional<kind::Text>>("renderOutputDir")));

  table.add(command(
      "start_local_job", sync,
      [](CommandContext& ctx, std::string path, Json options, std::optional<std::string> download_output_dir,
         std::optional<std::string> render_output_dir) {
        return processing::start_local_job_command(job_context(ctx), path, std::move(options),
                                                   std::move(download_output_dir), std::move(render_output_dir));
      },
      arg<kind::Text>("path"), arg<kind::Value>("options"), arg<kind::Optional<kind::Text>>("downloadOutputDir"),
      arg<kind::Optional<kind::Text>>("renderOutputDir")));

  table.add(command(
      "cancel_job", sync,
      [](CommandContext& ctx, std::string job_id) { return processing::cancel_job_command(job_context(ctx), job_id); },
      arg<kind::Text>("jobId")));

  // Three texts in a row: the order of the arg entries alone ties jobId, decisionId and choice to
  // their parameters.
  table.add(command(
      "submit_analysis_decision", sync,
      [](CommandContext& ctx, std::string job_id, std::string decision_id, std::string choice) {
        return processing::submit_analysis_decision_command(job_context(ctx), job_id, decision_id, choice);
      },
      arg<kind::Text>("jobId"), arg<kind::Text>("decisionId"), arg<kind::Text>("choice")));
}

}  // namespace tarvoni::commands
