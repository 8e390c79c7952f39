/*
 * Binds the editor's command names to functions in `results` and `processing`, pairing each with a
 * form and its argument decoders. An asynchronous body runs on the task runtime, where it checks
 * and moves its arguments, then returns a closure that the dispatcher hands to the blocking pool.
 * The two synchronous ones, cancelling and progress, answer directly on the serial executor
 * thread, so they do not queue behind blocking work. Closures outlive the body that made them, so
 * they own their arguments and keep only the application handle by reference.
 */
#include "commands/editor_commands_table.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "processing/analysis_cache.hpp"
#include "processing/media_input_checks.hpp"
#include "processing/render_cancellation.hpp"
#include "results/clip_rerender.hpp"
#include "results/clip_review.hpp"
#include "results/edit_context.hpp"
#include "results/edit_requests.hpp"
#include "results/intro_preview.hpp"

namespace tarvoni::commands {

namespace {

// Gives bodies without early error returns one deducible return type, `Result<Blocking<Json>>`.
// The work is stored in a `std::function`, so whatever a closure captures must be copyable.
Result<Blocking<Json>> blocking(std::function<Result<Json>()> work) { return Blocking<Json>{std::move(work)}; }

}  // namespace

// The decoders follow the lambda's parameters by position, after the context. Neighbouring
// parameters of one type can be swapped without a compile error, so change both lists together.
void register_editor_commands(CommandTable& table) {
  // A synchronous body holds the single executor thread until it returns and delays the
  // synchronous calls behind it; slow work belongs in the asynchronous form.
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;
  using OptionalText = kind::Optional<kind::Text>;
  using OptionalFlag = kind::Optional<kind::Flag>;
  using OptionalSize = kind::Optional<kind::ListOf<kind::U32>>;
  using Size = std::optional<std::vector<std::uint32_t>>;
  using Text = std::optional<std::string>;

  // Decodes the whole argument object into one record instead of separate parameters.
  table.add(command(
      "adjust_clip_timing", async,
      [](CommandContext& ctx, results::ClipTimingRequest request) -> Result<Blocking<Json>> {
        // The id is taken while `request` is still intact; the closure below moves it away.
        const std::string id = results::clip_timing_job_id(request.job_id, request.clip_index);
        // The job is registered before the blocking stage is queued, and a failure here ends the
        // call through `TRY` with no work spawned. The shared pointer keeps the closure copyable
        // for `std::function` without copying the registration itself. If the dispatcher is
        // closing before the work starts, the closure is dropped unrun and the registration goes
        // with it.
        auto registration = std::make_shared<processing::RenderJobRegistration>(
            TRY(processing::hold_render_job(ctx.states.render_cancel, id, processing::kRenderKindClipTiming)));
        // The token is created here, on the runtime thread, so it is fixed before the job waits
        // for a blocking thread.
        return blocking([&app = ctx.app, processing = ctx.states.processing, registration, request = std::move(request),
                         token = results::new_render_token()] {
          // Moving out of the shared registration hands it to the job, so this closure can do its
          // work only once.
          return results::run_clip_timing_job(app, processing, std::move(*registration), request, token);
        });
      },
      args_record<results::ClipTimingRequest>()));

  // Shares `render_cancel` with the clip timing and merge commands, which register their jobs
  // there. Being synchronous, it can run while those jobs occupy the blocking pool. Both arguments
  // may be absent and are passed on that way.
  table.add(command(
      "cancel_active_render", sync,
      [](CommandContext& ctx, Text job_id, Text kind) {
        return processing::cancel_active_render(*ctx.states.render_cancel, job_id, kind);
      },
      arg<OptionalText>("jobId"), arg<OptionalText>("kind")));

  // Needs no context. The two numbers go on unchecked at this level, so their order and range are
  // left to the called function.
  table.add(command(
      "clip_edit_analysis_window", async,
      [](CommandContext&, std::string source_path, double start, double end) {
        return blocking([source_path = std::move(source_path), start, end] {
          return processing::clip_edit_analysis_window(source_path, start, end);
        });
      },
      arg<kind::Text>("sourcePath"), arg<kind::Number>("start"), arg<kind::Number>("end")));

  // Synchronous, so it can answer while an asynchronous call such as `clip_edit_assets` is still
  // at work on the blocking pool.
  table.add(command(
      "clip_edit_asset_progress", sync,
      [](CommandContext& ctx, std::string edit_cache_id) {
        return results::clip_edit_asset_progress(ctx.app, edit_cache_id);
      },
      arg<kind::Text>("editCacheId")));

  // The context alone, or the context with the timeline pictures made: one run, two commands.
  auto edit_context = [](bool assets) {
    // `assets` is captured by value because the command table keeps this lambda long after the
    // factory call has returned.
    return [assets](CommandContext& ctx, std::string metadata_path, std::uint64_t clip_index, Text render_output_dir) {
      return blocking([&app = ctx.app, metadata_path = std::move(metadata_path), clip_index,
                       render_output_dir = std::move(render_output_dir), assets] {
        return results::run_clip_edit_context(app, metadata_path, clip_index, render_output_dir, assets);
      });
    };
  };
  // Both registrations must keep the same decoders, since they share one body; only the flag
  // differs, false here and true for `clip_edit_assets`.
  table.add(command("clip_edit_context", async, edit_context(false), arg<kind::Text>("metadataPath"),
                    arg<kind::U64>("clipIndex"), arg<OptionalText>("renderOutputDir")));
  table.add(command("clip_edit_assets", async, edit_context(true), arg<kind::Text>("metadataPath"),
                    arg<kind::U64>("clipIndex"), arg<OptionalText>("renderOutputDir")));

  table.add(command(
      "clip_effective_framing", async,
      [](CommandContext& ctx, std::string metadata_path, std::uint64_t clip_index, double start, double end,
         std::string corrections, Text render_output_dir) -> Result<Blocking<Json>> {
        // Checked on the runtime thread, so a refused request never takes a blocking thread. It
        // must come before the closure, which moves `corrections` away.
        TRY_STATUS(results::check_framing_request(clip_index, start, end, corrections));
        return blocking([&app = ctx.app, metadata_path = std::move(metadata_path), clip_index, start, end,
                         corrections = std::move(corrections), render_output_dir = std::move(render_output_dir)] {
          return results::clip_effective_framing(app, metadata_path, clip_index, start, end, corrections,
                                                 render_output_dir);
        });
      },
      arg<kind::Text>("metadataPath"), arg<kind::U64>("clipIndex"), arg<kind::Number>("start"),
      arg<kind::Number>("end"), arg<kind::Text>("automationCorrections"), arg<OptionalText>("renderOutputDir")));

  // Metadata path, clip index and source path are all optional here, unlike in the other clip
  // commands; which combination is acceptable is left to the preview function.
  table.add(command(
      "render_intro_preview", async,
      [](CommandContext& ctx, Text metadata_path, std::optional<std::uint64_t> clip_index, Text source_path,
         Size output_size, std::string intro, Text render_output_dir) -> Result<Blocking<Json>> {
        // Has to precede the request below, which moves `intro` out.
        TRY_STATUS(processing::validate_intro_data(ctx.app, intro));
        // Filled by position: the metadata path, source path and output folder share one type, so
        // a changed field order would still compile.
        results::IntroPreviewRequest request{std::move(metadata_path), clip_index,       std::move(source_path),
                                             std::move(output_size),   std::move(intro), std::move(render_output_dir)};
        return blocking(
            [&app = ctx.app, request = std::move(request)] { return results::render_intro_preview(app, request); });
      },
      arg<OptionalText>("metadataPath"), arg<kind::Optional<kind::U64>>("clipIndex"), arg<OptionalText>("sourcePath"),
      arg<OptionalSize>("outputSize"), arg<kind::Text>("intro"), arg<OptionalText>("renderOutputDir")));

  // `processing` is copied into the closure, which therefore does not depend on the context when
  // it runs later.
  table.add(command(
      "restore_clip_version", async,
      [](CommandContext& ctx, std::string metadata_path, std::uint64_t clip_index, std::string version_path,
         Text render_output_dir) {
        return blocking([&app = ctx.app, processing = ctx.states.processing, metadata_path = std::move(metadata_path),
                         clip_index, version_path = std::move(version_path),
                         render_output_dir = std::move(render_output_dir)] {
          return results::restore_clip_version(app, processing, metadata_path, clip_index, version_path,
                                               render_output_dir);
        });
      },
      arg<kind::Text>("metadataPath"), arg<kind::U64>("clipIndex"), arg<kind::Text>("versionPath"),
      arg<OptionalText>("renderOutputDir")));

  // `include_assets` stays optional all the way down, so an absent flag remains distinct from
  // false.
  table.add(command(
      "source_edit_context", async,
      [](CommandContext& ctx, std::string source_path, Size output_size, std::optional<bool> include_assets) {
        return blocking(
            [&app = ctx.app, source_path = std::move(source_path), output_size = std::move(output_size),
             include_assets] { return results::source_edit_context(app, source_path, output_size, include_assets); });
      },
      arg<kind::Text>("sourcePath"), arg<OptionalSize>("outputSize"), arg<OptionalFlag>("includeAssets")));

  table.add(command(
      "translate_edit_subtitles", async,
      [](CommandContext& ctx, std::string metadata_path, std::uint64_t clip_index, std::string cues,
         std::string target_language, Text render_output_dir) -> Result<Blocking<Json>> {
        // The check takes the language before the cues, the reverse of the handler's own order;
        // both are strings, so the compiler would not notice a swap.
        TRY_STATUS(results::check_translation_request(clip_index, target_language, cues));
        return blocking([&app = ctx.app, metadata_path = std::move(metadata_path), clip_index, cues = std::move(cues),
                         target_language = std::move(target_language),
                         render_output_dir = std::move(render_output_dir)] {
          return results::translate_edit_subtitles(app, metadata_path, clip_index, cues, target_language,
                                                   render_output_dir);
        });
      },
      arg<kind::Text>("metadataPath"), arg<kind::U64>("clipIndex"), arg<kind::Text>("cues"),
      arg<kind::Text>("targetLanguage"), arg<OptionalText>("renderOutputDir")));

  // The status text is not checked here; an unsuitable value can only be refused by
  // `update_clip_review` on the blocking pool.
  table.add(command(
      "update_clip_review", async,
      [](CommandContext& ctx, std::string metadata_path, std::uint64_t clip_index, std::string status,
         Text render_output_dir) {
        return blocking([&app = ctx.app, processing = ctx.states.processing, metadata_path = std::move(metadata_path),
                         clip_index, status = std::move(status), render_output_dir = std::move(render_output_dir)] {
          return results::update_clip_review(app, processing, metadata_path, clip_index, status, render_output_dir);
        });
      },
      arg<kind::Text>("metadataPath"), arg<kind::U64>("clipIndex"), arg<kind::Text>("status"),
      arg<OptionalText>("renderOutputDir")));
}

}  // namespace tarvoni::commands
