/*
 * Registers update check, download and apply, each as blocking work on the shared update state.
 * The work builds its environment when it runs, so progress reports reach the windows through the
 * handle. Applying does not take the release from the caller: it is read back from the state by
 * version, and only the staging path and the version come with the call.
 */
#include "commands/updates_commands_table.hpp"

#include <string>

#include "states/managed_states.hpp"
#include "updates/component_download.hpp"
#include "updates/update_apply.hpp"
#include "updates/update_check.hpp"
#include "updates/update_state.hpp"

namespace tarvoni::commands {

namespace {

// The program's environment, with the progress events going to every window.
updates::UpdateEnvironment environment_for(app::AppHandle& app) {
  // Starts from the program's settings and replaces only the progress sink, which borrows `app`:
  // the environment must not outlive the handle.
  updates::UpdateEnvironment environment = updates::program_update_environment();
  // The event is sent as a `Json`, so the ordered payload is converted through its text; what the
  // send returns is ignored.
  environment.emit_progress = [&app](const OrderedJson& payload) {
    (void)app.emit_all("update-download-progress", Json::parse(payload.dump()));
  };
  return environment;
}

}  // namespace

void register_updates_commands(CommandTable& table) {
  constexpr auto async = Form::Asynchronous;

  table.add(command("check_for_updates", async, [](CommandContext& ctx) -> Result<Blocking<OrderedJson>> {
    return Blocking<OrderedJson>{[&app = ctx.app, state = ctx.states.update] {
      return updates::check_for_updates(*state, environment_for(app));
    }};
  }));

  table.add(command(
      "download_update", async,
      [](CommandContext& ctx, std::string version) -> Result<Blocking<OrderedJson>> {
        return Blocking<OrderedJson>{[&app = ctx.app, state = ctx.states.update, version]() -> Result<OrderedJson> {
          auto staged = TRY(updates::download_update(*state, environment_for(app), version));
          return updates::staged_update_json(staged);
        }};
      },
      arg<kind::Text>("version")));

  table.add(command(
      "apply_update", async,
      [](CommandContext& ctx, std::string staging_path, std::string version) -> Result<Blocking<void>> {
        return Blocking<void>{[&app = ctx.app, states = ctx.states, staging_path, version]() -> Status {
          // A failure here ends the task before anything is applied.
          const updates::VerifiedRelease release = TRY(updates::read_verified_release(*states.update, version));
          const updates::WorkStates work{*states.worker, *states.gpu_task, *states.processing, *states.multistream,
                                         states.budget};
          return updates::apply_staged_update(release, staging_path, version, work, environment_for(app),
                                              updates::program_apply_hooks([&app] { app.request_exit(); }));
        }};
      },
      arg<kind::Text>("stagingPath"), arg<kind::Text>("version")));
}

}  // namespace tarvoni::commands
