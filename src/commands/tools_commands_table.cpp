/*
 * Registers the machine, GPU, narration, browser and CapCut commands in two shapes. A synchronous
 * entry computes its answer inside the lambda; an asynchronous one only packs the work into a
 * `Blocking` value and returns it, so the slow call happens when that task is run. Such a task can
 * outlive the lambda, which is why it captures the handle and the states it needs instead of the
 * context. Installing, removing and cancelling a GPU tool meet in the `gpu_task` state.
 */
#include "commands/tools_commands_table.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop_opener.hpp"
#include "processing/worker_state.hpp"
#include "tools/capcut_export.hpp"
#include "tools/chrome_session.hpp"
#include "tools/cpu_load.hpp"
#include "tools/dependency_check.hpp"
#include "tools/gpu_metrics.hpp"
#include "tools/gpu_task_state.hpp"
#include "tools/gpu_tool_install.hpp"
#include "tools/narration.hpp"
#include "tools/worker_reports.hpp"

namespace tarvoni::commands {

namespace {

// Blocking work answering a JSON value. The application handle outlives every call; the states
// are shared with the task.
Result<Blocking<Json>> blocking(std::function<Result<Json>()> work) { return Blocking<Json>{std::move(work)}; }

}  // namespace

void register_tools_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;

  // The function itself is the work, as it needs neither the handle nor a state.
  table.add(command("get_gpu_metrics", async, [](CommandContext&) { return blocking(tools::get_gpu_metrics); }));

  table.add(command("get_cpu_load", sync, [](CommandContext&) { return tools::process_cpu_sampler().cpu_load(); }));

  table.add(command("get_gpu_tools", async, [](CommandContext& ctx) {
    // Binds the handle behind `ctx.app`, not `ctx`, so the task does not depend on the context
    // still existing when it runs.
    return blocking([&app = ctx.app] { return tools::get_gpu_tools(app); });
  }));

  table.add(command("get_system_diagnostics", async, [](CommandContext& ctx) {
    return blocking([&app = ctx.app] { return tools::get_system_diagnostics(app); });
  }));

  table.add(command("run_gpu_benchmark", async, [](CommandContext& ctx) {
    // The processing state's handle is captured by copy, so the task holds its own.
    return blocking(
        [&app = ctx.app, processing = ctx.states.processing] { return tools::run_gpu_benchmark(app, processing); });
  }));

  table.add(command(
      "install_gpu_tool", async,
      [](CommandContext& ctx, std::string tool_id, std::optional<bool> force) -> Result<Blocking<void>> {
        // An omitted `force` becomes false here, so the task sees a plain flag. The tool's id is
        // moved into the capture, since the parameter ends with this lambda.
        return Blocking<void>{[&app = ctx.app, worker = ctx.states.worker, gpu = ctx.states.gpu_task,
                               processing = ctx.states.processing, tool_id = std::move(tool_id),
                               force = force.value_or(false)] {
          // `worker` and `gpu` are passed on as the objects behind the captured handles, so the
          // captures must stay alive until this call returns.
          return tools::install_gpu_tool({app, *worker, *gpu, processing}, tool_id, force);
        }};
      },
      arg<kind::Text>("toolId"), arg<kind::Optional<kind::Flag>>("force")));

  table.add(command("cancel_gpu_tool", sync,
                    [](CommandContext& ctx) { return tools::cancel_gpu_tool(*ctx.states.gpu_task); }));

  // Asynchronous: the worker's removal may run up to its time limit, which no synchronous command
  // waits behind.
  table.add(command(
      "remove_gpu_tool", async,
      [](CommandContext& ctx, std::string tool_id) -> Result<Blocking<void>> {
        return Blocking<void>{
            [&app = ctx.app, worker = ctx.states.worker, gpu = ctx.states.gpu_task, tool_id = std::move(tool_id)] {
              return tools::remove_gpu_tool(app, *worker, *gpu, tool_id);
            }};
      },
      arg<kind::Text>("toolId")));

  table.add(command(
      "test_narration", async,
      [](CommandContext& ctx, std::string engine, std::string voice, std::string language) -> Result<Blocking<Json>> {
        // Must stay before the moves below, which take the contents of the three strings. A
        // refused engine, voice or language is answered here and no task is created.
        TRY_STATUS(tools::validate_narration_test(engine, voice, language));
        return blocking([&app = ctx.app, engine = std::move(engine), voice = std::move(voice),
                         language = std::move(language)]() -> Result<Json> {
          // A task that does not complete answers one fixed text, never its own failure.
          try {
            // A failure returned as a value passes through unchanged; the catch sees exceptions
            // only.
            return tools::test_narration(app, engine, voice, language);
          } catch (...) {
            return fail(std::string(tools::kNarrationTaskFailed));
          }
        });
      },
      arg<kind::Text>("engine"), arg<kind::Text>("voice"), arg<kind::Text>("language")));

  table.add(
      command("check_dependencies", sync, [](CommandContext& ctx) { return tools::check_dependencies(ctx.app); }));

  table.add(
      command("get_youtube_session_status", sync, [](CommandContext&) { return tools::get_youtube_session_status(); }));

  table.add(command("begin_youtube_session_login", sync,
                    [](CommandContext& ctx) { return tools::begin_youtube_session_login(ctx.app); }));

  table.add(command("prepare_browser_extension", sync, [](CommandContext& ctx) {
    // Kept in a local so that the opener exists until the call that borrows it has returned.
    auto opener = platform::desktop_opener();
    return tools::prepare_browser_extension(ctx.app, *opener);
  }));

  // Whether CapCut's draft folder exists, so the page offers the CapCut export only where it can work.
  table.add(command("has_capcut_draft_folder", sync,
                    [](CommandContext&) -> Result<Json> { return Json(tools::find_capcut_draft_root().has_value()); }));

  table.add(command(
      "open_clip_in_capcut", async,
      [](CommandContext& ctx, std::string metadata_path, std::uint64_t clip_index,
         std::optional<std::string> render_output_dir) {
        // The index is copied and the texts are moved, so the task owns these three arguments.
        return blocking([&app = ctx.app, metadata_path = std::move(metadata_path), clip_index,
                         render_output_dir = std::move(render_output_dir)] {
          return tools::open_clip_in_capcut(app, metadata_path, clip_index, render_output_dir);
        });
      },
      arg<kind::Text>("metadataPath"), arg<kind::U64>("clipIndex"),
      arg<kind::Optional<kind::Text>>("renderOutputDir")));
}

}  // namespace tarvoni::commands
