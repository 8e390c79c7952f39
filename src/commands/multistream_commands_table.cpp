#include "commands/multistream_commands_table.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "hook_queue/enqueue.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "multistream/manager_channel.hpp"
#include "multistream/multistream_results.hpp"
#include "multistream/runtime_report.hpp"
#include "multistream/stream_control.hpp"
#include "multistream/stream_start.hpp"
#include "states/managed_states.hpp"

namespace tarvoni::commands {

namespace {

multistream::ManagerEnvironment manager_environment(CommandContext& ctx) {
  return {ctx.app, ctx.states.multistream,
          [queue = ctx.states.hook_queue](const Json& candidate) {
            return hook_queue::enqueue_hook_candidate(*queue, candidate);
          },
          {}};
}

}  // namespace

void register_multistream_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;
  using namespace multistream;
  using OptText = kind::Optional<kind::Text>;
  using OptU64 = kind::Optional<kind::U64>;
  using OptFlag = kind::Optional<kind::Flag>;

  table.add(command(
      "prepare_multistream_results", sync,
      [](CommandContext& ctx, std::optional<std::string> render_output_dir) {
        return prepare_multistream_results(ctx.app, std::move(render_output_dir));
      },
      arg<OptText>("renderOutputDir")));

  table.add(command("shutdown_multistream", sync,
                    [](CommandContext& ctx) { return shutdown_multistream(*ctx.states.multistream); }));

  table.add(command("get_multistream_runtime", sync,
                    [](CommandContext& ctx) { return get_multistream_runtime(*ctx.states.multistream); }));

  table.add(command("run_multistream_compatibility", async, [](CommandContext& ctx) -> Result<Blocking<Json>> {
    return Blocking<Json>{[&app = ctx.app, state = ctx.states.multistream, processing = ctx.states.processing] {
      return run_multistream_compatibility(app, *state, processing);
    }};
  }));

  table.add(command(
      "start_multistream", sync,
      [](CommandContext& ctx, std::string url, std::string mode, std::string layout, std::uint64_t clip_length,
         std::uint64_t buffer_minutes, std::optional<bool> force, std::optional<bool> optimized,
         std::optional<std::uint64_t> hint, std::optional<std::string> render_output_dir,
         std::optional<std::string> compute_backend, std::optional<std::string> vision_backend,
         std::optional<std::string> video_encoder, std::optional<std::uint64_t> gpu_index,
         std::optional<Json> manual_layout_map) {
        return start_multistream(manager_environment(ctx),
                                 {std::move(url), std::move(mode), std::move(layout), clip_length, buffer_minutes,
                                  force, optimized, hint, std::move(render_output_dir), std::move(compute_backend),
                                  std::move(vision_backend), std::move(video_encoder), gpu_index,
                                  std::move(manual_layout_map)});
      },
      arg<kind::Text>("url"), arg<kind::Text>("mode"), arg<kind::Text>("layout"), arg<kind::U64>("clipLength"),
      arg<kind::U64>("bufferMinutes"), arg<OptFlag>("force"), arg<OptFlag>("optimized"),
      arg<OptU64>("safeCapacityHint"), arg<OptText>("renderOutputDir"), arg<OptText>("computeBackend"),
      arg<OptText>("visionBackend"), arg<OptText>("videoEncoder"), arg<OptU64>("gpuIndex"),
      arg<kind::Optional<kind::Value>>("manualLayoutMap")));

  table.add(command(
      "stop_multistream", sync,
      [](CommandContext& ctx, std::string id) { return stop_multistream(*ctx.states.multistream, id); },
      arg<kind::Text>("streamId")));

  table.add(command(
      "pause_multistream_detection", sync,
      [](CommandContext& ctx, std::optional<std::string> id) {
        return pause_multistream_detection(*ctx.states.multistream, id);
      },
      arg<OptText>("streamId")));

  table.add(command(
      "resume_multistream_detection", sync,
      [](CommandContext& ctx, std::optional<std::string> id) {
        return resume_multistream_detection(*ctx.states.multistream, id);
      },
      arg<OptText>("streamId")));

  table.add(command(
      "reanalyze_multistream_layout", sync,
      [](CommandContext& ctx, std::string id) { return reanalyze_multistream_layout(*ctx.states.multistream, id); },
      arg<kind::Text>("streamId")));

  table.add(command(
      "update_multistream_layout", sync,
      [](CommandContext& ctx, std::string id, std::string layout) {
        return update_multistream_layout(*ctx.states.multistream, id, layout);
      },
      arg<kind::Text>("streamId"), arg<kind::Text>("layout")));

  table.add(command(
      "set_multistream_layout_map", sync,
      [](CommandContext& ctx, std::string id, Json map) {
        return set_multistream_layout_map(*ctx.states.multistream, id, map);
      },
      arg<kind::Text>("streamId"), arg<kind::Value>("layoutMap")));
}

}  // namespace tarvoni::commands
