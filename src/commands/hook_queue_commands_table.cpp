/*
 * Exposes the hook queue to the pages as thin synchronous commands over one shared state,
 * `ctx.states.hook_queue`. The dispatcher runs them one at a time in call order, so a page that
 * pauses the queue and then enqueues has the pause handled first. Nothing here has a blocking
 * stage, so a slow queue function would hold up the other synchronous commands too.
 */
#include "commands/hook_queue_commands_table.hpp"

#include <optional>
#include <string>

#include "hook_queue/hook_queue_commands.hpp"
#include "hook_queue/hook_queue_state.hpp"

namespace tarvoni::commands {

void register_hook_queue_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  using namespace hook_queue;

  // The result type is written out so that the returned snapshot is converted to the `Result`
  // form.
  table.add(command("multistream_hook_queue_snapshot", sync, [](CommandContext& ctx) -> Result<HookQueueSnapshot> {
    return hook_queue_snapshot(*ctx.states.hook_queue);
  }));

  // The candidate stays raw JSON; its contents are for the queue to judge. The multistream manager
  // feeds the same queue through `enqueue_hook_candidate`.
  table.add(command(
      "multistream_hook_queue_enqueue", sync,
      [](CommandContext& ctx, Json candidate) { return hook_queue_enqueue(*ctx.states.hook_queue, candidate); },
      arg<kind::Value>("candidate")));

  table.add(command(
      "multistream_hook_queue_retry", sync,
      [](CommandContext& ctx, std::string item_id) { return hook_queue_retry(*ctx.states.hook_queue, item_id); },
      arg<kind::Text>("itemId")));

  table.add(command(
      "multistream_hook_queue_cancel", sync,
      [](CommandContext& ctx, std::string item_id) { return hook_queue_cancel(*ctx.states.hook_queue, item_id); },
      arg<kind::Text>("itemId")));

  table.add(command(
      "multistream_hook_queue_remove", sync,
      [](CommandContext& ctx, std::string item_id) { return hook_queue_remove(*ctx.states.hook_queue, item_id); },
      arg<kind::Text>("itemId")));

  table.add(command("multistream_hook_queue_clear_finished", sync,
                    [](CommandContext& ctx) { return hook_queue_clear_finished(*ctx.states.hook_queue); }));

  // Takes the wanted state instead of toggling, so sending true twice asks for the same thing
  // twice.
  table.add(command(
      "multistream_hook_queue_set_pause", sync,
      [](CommandContext& ctx, bool paused) { return hook_queue_set_pause(*ctx.states.hook_queue, paused); },
      arg<kind::Flag>("paused")));

  // No limits are applied at this level: a decoded 0 is passed on as 0.
  table.add(command(
      "multistream_hook_queue_set_concurrency", sync,
      [](CommandContext& ctx, std::uint32_t concurrency) {
        return hook_queue_set_concurrency(*ctx.states.hook_queue, concurrency);
      },
      arg<kind::U32>("concurrency")));

  // An absent folder arrives as an empty optional, distinct from an empty text. The two folders
  // share a type, so their order must match the decoders.
  table.add(command(
      "multistream_hook_queue_set_settings", sync,
      [](CommandContext& ctx, Json settings, std::optional<std::string> download_dir,
         std::optional<std::string> render_dir) {
        return hook_queue_set_settings(*ctx.states.hook_queue, settings, std::move(download_dir),
                                       std::move(render_dir));
      },
      arg<kind::Value>("settings"), arg<kind::Optional<kind::Text>>("downloadOutputDir"),
      arg<kind::Optional<kind::Text>>("renderOutputDir")));
}

}  // namespace tarvoni::commands
