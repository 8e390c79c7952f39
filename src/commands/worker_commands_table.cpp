/*
 * Registers the worker's commands in the table, each as a name, a form, a handler and the list of
 * arguments that the handler's parameters are filled from. Asynchronous handlers do the checks
 * that need no waiting, then return a Blocking closure that holds the slow part; synchronous
 * handlers call into processing and return its answer directly. Closures carry their own arguments
 * plus the application reference and the shared states, since they run after the handler has
 * returned. A check that fails inside a handler ends the command before any closure exists. The
 * prefetch commands work together through one registry kept in the context's states.
 */
#include "commands/worker_commands_table.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "processing/dashboard_job.hpp"
#include "processing/highlight_reel.hpp"
#include "processing/playlist_resolution.hpp"
#include "processing/prefetch_registry.hpp"
#include "processing/source_prefetch.hpp"
#include "processing/worker_commands.hpp"

namespace tarvoni::commands {

namespace {

// Blocking work answering a JSON value. The application handle outlives every call; the states
// are shared with the task.
Result<Blocking<Json>> blocking(std::function<Result<Json>()> work) { return Blocking<Json>{std::move(work)}; }

}  // namespace

void register_worker_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;

  // The arg list is positional: its entries feed the handler's parameters after ctx in the same
  // order, so a parameter added or moved in one place must change in the other too.
  table.add(command(
      "analyze_smart_layout", async,
      [](CommandContext& ctx, std::string source, std::string source_mode, Json options, bool force) {
        // ctx itself is not captured, only the application reference and a copy of the processing
        // handle taken from it. The strings and options are moved in because the handler's
        // parameters end when it returns, before the work runs.
        return blocking([&app = ctx.app, processing = ctx.states.processing, source = std::move(source),
                         source_mode = std::move(source_mode), options = std::move(options), force] {
          return processing::analyze_smart_layout_work(app, processing, source, source_mode, options, force);
        });
      },
      arg<kind::Text>("source"), arg<kind::Text>("sourceMode"), arg<kind::Value>("options"), arg<kind::Flag>("force")));

  table.add(command(
      "cancel_prefetch", sync,
      [](CommandContext& ctx, std::string resume_key) {
        // Uses the same registry that prefetch_source registers with, so the caller has to pass
        // the resumeKey it started the prefetch with.
        return processing::cancel_prefetch(*ctx.states.prefetch, resume_key);
      },
      arg<kind::Text>("resumeKey")));

  table.add(command(
      "detect_local_source_channel", async,
      [](CommandContext& ctx, std::string path) {
        return blocking([&app = ctx.app, processing = ctx.states.processing, path = std::move(path)] {
          return processing::detect_local_source_channel_work(app, processing, path);
        });
      },
      arg<kind::Text>("path")));

  table.add(command(
      "prefetch_source", async,
      [](CommandContext& ctx, std::string url, std::string resume_key, Json options) -> Result<Blocking<void>> {
        // The prefetch is entered in the registry here, in the handler, and not in the work. A
        // refusal is therefore answered at once, and a cancel that arrives before the work gets
        // its turn already has an entry to find.
        auto request = TRY(processing::begin_prefetch(*ctx.states.prefetch, std::move(url), std::move(resume_key),
                                                      std::move(options)));
        // The closure holds its own handle on the registry, because run_prefetch needs the one in
        // which begin_prefetch made the request. The work yields only success or an error, hence
        // Blocking<void>.
        return Blocking<void>{
            [&app = ctx.app, processing = ctx.states.processing, prefetches = ctx.states.prefetch,
             request = std::move(request)] { return processing::run_prefetch(app, processing, *prefetches, request); }};
      },
      arg<kind::Text>("url"), arg<kind::Text>("resumeKey"), arg<kind::Value>("options")));

  table.add(command(
      "probe_channel_from_url", async,
      [](CommandContext& ctx, std::string url) -> Result<Blocking<Json>> {
        // The check has to come before the closure is built, since building it moves url away. A
        // bad address fails the command with no work queued.
        TRY_STATUS(processing::check_channel_url(url));
        return blocking([&app = ctx.app, processing = ctx.states.processing, url = std::move(url)] {
          return processing::probe_channel_from_url_work(app, processing, url);
        });
      },
      arg<kind::Text>("url")));

  table.add(command(
      "probe_local_thumbnail", async,
      [](CommandContext& ctx, std::string path) -> Result<Blocking<Json>> {
        // Planning gives one of two outcomes: an answer that is already there, or a request for an
        // extraction. Both are wrapped as Blocking work because the handler has a single return
        // type; the first closure just hands back the stored value.
        auto plan = TRY(processing::plan_local_thumbnail(path));
        if (plan.ready) return blocking([ready = std::move(*plan.ready)]() -> Result<Json> { return ready; });
        return blocking([&app = ctx.app, processing = ctx.states.processing, request = std::move(plan.request)] {
          return processing::extract_local_thumbnail(app, *processing, request);
        });
      },
      arg<kind::Text>("path")));

  table.add(command(
      "probe_source_quality", async,
      [](CommandContext& ctx, std::string source, std::string source_mode, std::optional<bool> use_youtube_session) {
        // An absent useYoutubeSession counts as false, so the session is used only when the caller
        // asks for it explicitly.
        return blocking([&app = ctx.app, processing = ctx.states.processing, source = std::move(source),
                         source_mode = std::move(source_mode), session = use_youtube_session.value_or(false)] {
          return processing::probe_source_quality_work(app, processing, source, source_mode, session);
        });
      },
      arg<kind::Text>("source"), arg<kind::Text>("sourceMode"), arg<kind::Optional<kind::Flag>>("useYoutubeSession")));

  table.add(command(
      "resolve_playlist", sync,
      [](CommandContext& ctx, std::string url) { return processing::resolve_playlist(ctx.app, url); },
      arg<kind::Text>("url")));

  // The four limits are neighbours of the same type, so swapping two of them still compiles. The
  // order is total minimum, total maximum, clip minimum, clip maximum, and it must be the same in
  // the parameters, in the request and in the arg list.
  table.add(command(
      "start_highlight_reel", sync,
      [](CommandContext& ctx, std::vector<std::string> inputs, bool shorts, std::optional<std::string> music,
         std::optional<std::string> selection, std::optional<std::string> render_output_dir,
         std::optional<std::string> aspect, std::optional<double> total_min, std::optional<double> total_max,
         std::optional<double> clip_min, std::optional<double> clip_max, std::optional<std::string> background_music,
         std::optional<std::string> intro) {
        // The braces fill the request by position, not by name. Absent options stay empty
        // optionals here, so no defaults are chosen at this level.
        processing::HighlightReelRequest request{std::move(inputs),
                                                 shorts,
                                                 std::move(music),
                                                 std::move(selection),
                                                 std::move(render_output_dir),
                                                 std::move(aspect),
                                                 total_min,
                                                 total_max,
                                                 clip_min,
                                                 clip_max,
                                                 std::move(background_music),
                                                 std::move(intro)};
        // The context is a local of this handler and is gone once it returns, so a job that runs
        // on afterwards needs its own hold on the states.
        const processing::DashboardJobContext context{ctx.app, ctx.states.worker, ctx.states.processing,
                                                      ctx.states.budget};
        return processing::start_highlight_reel(context, request);
      },
      arg<kind::ListOf<kind::Text>>("inputs"), arg<kind::Flag>("shorts"), arg<kind::Optional<kind::Text>>("music"),
      arg<kind::Optional<kind::Text>>("selection"), arg<kind::Optional<kind::Text>>("renderOutputDir"),
      arg<kind::Optional<kind::Text>>("aspect"), arg<kind::Optional<kind::Number>>("totalMinSeconds"),
      arg<kind::Optional<kind::Number>>("totalMaxSeconds"), arg<kind::Optional<kind::Number>>("clipMinSeconds"),
      arg<kind::Optional<kind::Number>>("clipMaxSeconds"), arg<kind::Optional<kind::Text>>("backgroundMusic"),
      arg<kind::Optional<kind::Text>>("intro")));
}

}  // namespace tarvoni::commands
