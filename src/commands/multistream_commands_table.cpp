/*
 * Connects the multistream, party and TikTok Live commands to their functions, in two registration
 * steps that fill the same table. Stream and party control is synchronous, so those calls reach
 * the shared multistream state one after another in call order. Compatibility runs, search,
 * merging, clip assessment and the TikTok session are asynchronous and return closures for the
 * blocking pool. Two helpers build callbacks that outlive the call: one passes candidates to the
 * hook queue, the other pushes the TikTok session to the manager.
 */
#include "commands/multistream_commands_table.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "hook_queue/enqueue.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "multistream/clip_merge.hpp"
#include "multistream/livestream_search.hpp"
#include "multistream/manager_channel.hpp"
#include "multistream/multistream_results.hpp"
#include "multistream/runtime_report.hpp"
#include "multistream/stream_control.hpp"
#include "multistream/party_commands.hpp"
#include "multistream/quality_gate.hpp"
#include "multistream/stream_start.hpp"
#include "multistream/tiktok_session_push.hpp"
#include "processing/render_cancellation.hpp"
#include "states/managed_states.hpp"
#include "tiktok/tiktok_live_login.hpp"

namespace tarvoni::commands {

namespace {

// Bundles what starting a stream needs. The fields are filled by position, and the last one is
// left at its default.
multistream::ManagerEnvironment manager_environment(CommandContext& ctx) {
  return {ctx.app,
          ctx.states.multistream,
          [queue = ctx.states.hook_queue](const Json& candidate) {
            // Runs whenever the manager reports a candidate, possibly long after the command has
            // answered. The queue handle is therefore captured by value, not reached through the
            // context.
            return hook_queue::enqueue_hook_candidate(*queue, candidate);
          },
          {}};
}

// Keeps its own copy of the state handle, so it can be called from a blocking thread after the
// command body has ended. It returns nothing, so its caller cannot learn from it how the push
// went.
std::function<void()> session_push(CommandContext& ctx) {
  return [state = ctx.states.multistream] { push_tiktok_session_to_manager(*state); };
}

}  // namespace

// Declared ahead because `register_multistream_commands` calls it before its definition below.
void register_party_and_worker_commands(CommandTable& table);

// Lambda parameters and decoders match by position, and the quoted names are the keys the page
// sends. A renamed key breaks the page's calls, while a renamed parameter does not.
void register_multistream_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;
  using namespace multistream;
  using OptText = kind::Optional<kind::Text>;
  using OptU64 = kind::Optional<kind::U64>;
  using OptFlag = kind::Optional<kind::Flag>;

  // The folder is optional and passed on as received, so the choice of a default is left to the
  // called function.
  table.add(command(
      "prepare_multistream_results", sync,
      [](CommandContext& ctx, std::optional<std::string> render_output_dir) {
        return prepare_multistream_results(ctx.app, std::move(render_output_dir));
      },
      arg<OptText>("renderOutputDir")));

  // Runs on the same serial thread as `start_multistream`, so a start issued earlier has returned
  // before the shutdown begins.
  table.add(command("shutdown_multistream", sync,
                    [](CommandContext& ctx) { return shutdown_multistream(*ctx.states.multistream); }));

  table.add(command("get_multistream_runtime", sync,
                    [](CommandContext& ctx) { return get_multistream_runtime(*ctx.states.multistream); }));

  // The return type is spelled out because the braces alone would be deduced as `Blocking<Json>`,
  // without the `Result` around it. The state handle is copied and dereferenced only once the work
  // runs.
  table.add(command("run_multistream_compatibility", async, [](CommandContext& ctx) -> Result<Blocking<Json>> {
    return Blocking<Json>{[&app = ctx.app, state = ctx.states.multistream, processing = ctx.states.processing] {
      return run_multistream_compatibility(app, *state, processing);
    }};
  }));

  // Fourteen arguments, of which the first five are required and the other nine may be absent. Two
  // starts in a row are handled one after the other, never at once.
  table.add(command(
      "start_multistream", sync,
      [](CommandContext& ctx, std::string url, std::string mode, std::string layout, std::uint64_t clip_length,
         std::uint64_t buffer_minutes, std::optional<bool> force, std::optional<bool> optimized,
         std::optional<std::uint64_t> hint, std::optional<std::string> render_output_dir,
         std::optional<std::string> compute_backend, std::optional<std::string> vision_backend,
         std::optional<std::string> video_encoder, std::optional<std::uint64_t> gpu_index,
         std::optional<Json> manual_layout_map) {
        // The request is filled by position, so parameters, fields and decoders have to keep one
        // order. URL, mode and layout are all texts, and clip length and buffer minutes are both
        // 64-bit numbers; a swap among them would compile and start the stream with wrong values.
        return start_multistream(
            manager_environment(ctx),
            {std::move(url), std::move(mode), std::move(layout), clip_length, buffer_minutes, force, optimized, hint,
             std::move(render_output_dir), std::move(compute_backend), std::move(vision_backend),
             std::move(video_encoder), gpu_index, std::move(manual_layout_map)});
      },
      arg<kind::Text>("url"), arg<kind::Text>("mode"), arg<kind::Text>("layout"), arg<kind::U64>("clipLength"),
      arg<kind::U64>("bufferMinutes"), arg<OptFlag>("force"), arg<OptFlag>("optimized"),
      arg<OptU64>("safeCapacityHint"), arg<OptText>("renderOutputDir"), arg<OptText>("computeBackend"),
      arg<OptText>("visionBackend"), arg<OptText>("videoEncoder"), arg<OptU64>("gpuIndex"),
      arg<kind::Optional<kind::Value>>("manualLayoutMap")));

  // Unlike pausing and resuming, stopping requires a stream id, so a call without one does not
  // decode.
  table.add(command(
      "stop_multistream", sync,
      [](CommandContext& ctx, std::string id) { return stop_multistream(*ctx.states.multistream, id); },
      arg<kind::Text>("streamId")));

  // A missing id is handed on as an empty optional, not replaced by a default. Resuming takes its
  // id the same way, so the two can be used as a pair.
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

  // The layout is a plain text here, whereas `set_multistream_layout_map` takes raw JSON and
  // leaves its shape to the called function.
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

  // Without this call the party, search, merge, assessment and TikTok Live commands would be
  // answered as not found.
  register_party_and_worker_commands(table);
}

// Parties, the worker runs (search, merge, Quality Gate) and the TikTok Live session.
void register_party_and_worker_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;
  using namespace multistream;
  using OptText = kind::Optional<kind::Text>;
  using OptValue = kind::Optional<kind::Value>;
  using Text = std::optional<std::string>;
  using Value = std::optional<Json>;

  // The stream ids are decoded as a list of texts; whether they name existing streams, or repeat,
  // is not looked at here.
  table.add(command(
      "create_multistream_party", sync,
      [](CommandContext& ctx, std::string name, std::vector<std::string> stream_ids, std::string mode,
         std::string director_mode, bool smart_audio) {
        return create_multistream_party(
            *ctx.states.multistream,
            {std::move(name), std::move(stream_ids), std::move(mode), std::move(director_mode), smart_audio});
      },
      arg<kind::Text>("name"), arg<kind::ListOf<kind::Text>>("streamIds"), arg<kind::Text>("mode"),
      arg<kind::Text>("gameplayDirectorMode"), arg<kind::Flag>("smartAudio")));

  table.add(command(
      "resync_multistream_party", sync,
      [](CommandContext& ctx, std::string party) { return resync_multistream_party(*ctx.states.multistream, party); },
      arg<kind::Text>("partyId")));

  table.add(command(
      "remove_multistream_party", sync,
      [](CommandContext& ctx, std::string party) { return remove_multistream_party(*ctx.states.multistream, party); },
      arg<kind::Text>("partyId")));

  // Synchronous, so later synchronous calls wait until this function returns. Besides the
  // multistream state it receives the shared budget.
  table.add(command(
      "render_multistream_party_candidate", sync,
      [](CommandContext& ctx, std::string party, std::string candidate, Json timeline, Value overrides, Value offsets,
         Text anchor, Value points, std::string quality, Json options, Text render_output_dir) {
        // Ten fields filled by position. Overrides, offsets and points are all optional JSON, so
        // exchanging two of them would pass the compiler unnoticed.
        return render_multistream_party_candidate(
            ctx.app, *ctx.states.multistream, ctx.states.budget,
            {std::move(party), std::move(candidate), std::move(timeline), std::move(overrides), std::move(offsets),
             std::move(anchor), std::move(points), std::move(quality), std::move(options),
             std::move(render_output_dir)});
      },
      arg<kind::Text>("partyId"), arg<kind::Text>("candidateId"), arg<kind::Value>("timeline"),
      arg<OptValue>("manualOverrides"), arg<OptValue>("sourceOffsets"), arg<OptText>("syncAnchor"),
      arg<OptValue>("syncPoints"), arg<kind::Text>("renderQuality"), arg<kind::Value>("renderOptions"),
      arg<OptText>("renderOutputDir")));

  // Shares the serial thread with the render command, so it is taken up only after that call has
  // returned. The render is named by party and candidate together.
  table.add(command(
      "cancel_multistream_party_render", sync,
      [](CommandContext& ctx, std::string party, std::string candidate) {
        return cancel_multistream_party_render(*ctx.states.multistream, party, candidate);
      },
      arg<kind::Text>("partyId"), arg<kind::Text>("candidateId")));

  table.add(command(
      "discard_multistream_party_candidate", sync,
      [](CommandContext& ctx, std::string party, std::string candidate) {
        return discard_multistream_party_candidate(*ctx.states.multistream, party, candidate);
      },
      arg<kind::Text>("partyId"), arg<kind::Text>("candidateId")));

  table.add(command(
      "search_multistream_livestreams", async,
      [](CommandContext& ctx, std::string query, std::optional<std::uint64_t> limit) -> Result<Blocking<Json>> {
        // An unacceptable query ends the call here, before a blocking thread is used. Only the
        // checked text goes into the closure, so the search never sees the raw one.
        std::string normalized = TRY(checked_search_query(query));
        // `search_result_limit` is applied while the closure is built, so the worker run gets a
        // settled count even when the page sent no limit.
        return Blocking<Json>{[&app = ctx.app, normalized = std::move(normalized), count = search_result_limit(limit)] {
          return run_multistream_search(app, normalized, count);
        }};
      },
      arg<kind::Text>("query"), arg<kind::Optional<kind::U64>>("limit")));

  table.add(command(
      "merge_multistream_clips", async,
      [](CommandContext& ctx, std::vector<Json> clips, std::string name, Text render_output_dir, Json options,
         std::string transition, bool audio_normalize, Text job_id) -> Result<Blocking<Json>> {
        // Collected first so that the closure below has one object to own; the single parameters
        // are moved from after this line.
        MergeRequest request{std::move(clips),   std::move(name),       std::move(render_output_dir),
                             std::move(options), std::move(transition), audio_normalize,
                             std::move(job_id)};
        // Has to read the id from `request`, since the `job_id` parameter has already been moved
        // into it.
        const std::string id = merge_job_id(request.job_id);
        // Registers under the merge kind in the same `render_cancel` that the editor's
        // `cancel_active_render` uses. Failing here returns the error with nothing queued. The
        // shared pointer is needed because the closure is stored in a copyable `std::function`.
        auto registration = std::make_shared<processing::RenderJobRegistration>(
            TRY(processing::hold_render_job(ctx.states.render_cancel, id, processing::kRenderKindMerge)));
        return Blocking<Json>{
            [&app = ctx.app, processing = ctx.states.processing, registration, request = std::move(request)] {
              // The registration moves into the job, which then decides how long it is held; a
              // second run of this closure would find it already moved from.
              return run_merge_job(app, processing, std::move(*registration), request);
            }};
      },
      arg<kind::ListOf<kind::Value>>("clips"), arg<kind::Text>("name"), arg<OptText>("renderOutputDir"),
      arg<kind::Value>("options"), arg<kind::Text>("transition"), arg<kind::Flag>("audioNormalize"),
      arg<OptText>("jobId")));

  // The score may be absent and stays so in the request. The request is built during capture, so
  // the closure holds its own path and folder.
  table.add(command(
      "assess_multistream_clip", async,
      [](CommandContext& ctx, std::string path, std::optional<double> score,
         Text render_output_dir) -> Result<Blocking<Json>> {
        return Blocking<Json>{[&app = ctx.app, processing = ctx.states.processing,
                               request = AssessmentRequest{std::move(path), score, std::move(render_output_dir)}] {
          return assess_multistream_clip(app, processing, request);
        }};
      },
      arg<kind::Text>("path"), arg<kind::Optional<kind::Number>>("score"), arg<OptText>("renderOutputDir")));

  // Answers with no value, which the page receives as "null".
  table.add(command("tiktok_live_login", async, [](CommandContext& ctx) -> Result<Blocking<void>> {
    // `threads` is copied now, but `enter()` is called only when the blocking work starts, so a
    // call refused because the dispatcher is closing never enters.
    return Blocking<void>{[&app = ctx.app, push = session_push(ctx), threads = ctx.states.multistream->threads] {
      return tiktok::tiktok_live_login(app, {push, {}, threads->enter()});
    }};
  }));

  // Needs no context. The inner return type turns the loaded session into the JSON result that the
  // blocking stage must deliver.
  table.add(command("tiktok_live_status", async, [](CommandContext&) -> Result<Blocking<Json>> {
    return Blocking<Json>{[]() -> Result<Json> { return tiktok::load_tiktok_live_session(); }};
  }));

  // Passes the same push callback as the login, so the disconnect can also bring the manager up to
  // date.
  table.add(command("tiktok_live_disconnect", async, [](CommandContext& ctx) -> Result<Blocking<Json>> {
    return Blocking<Json>{
        [&app = ctx.app, push = session_push(ctx)] { return tiktok::tiktok_live_disconnect(app, push); }};
  }));
}

}  // namespace tarvoni::commands
