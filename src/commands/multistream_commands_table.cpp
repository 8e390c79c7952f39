#include "commands/multistream_commands_table.hpp"

#include <optional>
#include <string>

#include "multistream/multistream_results.hpp"
#include "states/managed_states.hpp"

namespace tarvoni::commands {

void register_multistream_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;

  table.add(command(
      "prepare_multistream_results", sync,
      [](CommandContext& ctx, std::optional<std::string> render_output_dir) {
        return multistream::prepare_multistream_results(ctx.app, std::move(render_output_dir));
      },
      arg<kind::Optional<kind::Text>>("renderOutputDir")));

  table.add(command("shutdown_multistream", sync, [](CommandContext& ctx) {
    return multistream::shutdown_multistream(*ctx.states.multistream);
  }));
}

}  // namespace tarvoni::commands
