/*
 * Registers the commands on clip results and their folders by pairing a name and a form with a
 * lambda and the kinds of its arguments. A call's decoded values reach the lambda after the
 * context, in the order of the `arg` entries, so the two lists must change together. The lambdas
 * hold little logic of their own: they pass the values to the `results` functions and hand back
 * what these return. Logo import and the batch load are the exceptions that add a step.
 */
#include "commands/results_commands_table.hpp"

#include <optional>
#include <string>

#include <vector>

#include "app/approved_folders.hpp"
#include "commands/record_reader.hpp"
#include "platform/desktop_opener.hpp"
#include "results/clip_metadata_path.hpp"
#include "results/clip_results.hpp"
#include "results/clip_source_relink.hpp"
#include "results/desktop_locations.hpp"
#include "results/edit_workspace_windows.hpp"
#include "results/job_artifacts_deletion.hpp"
#include "results/media_imports.hpp"

namespace tarvoni::commands {
namespace {

// One entry of load_clip_results_batch: the arguments of load_clip_results.
struct ClipResultsRequestRecord {
  results::ClipResultsRequest request;
  static Result<ClipResultsRequestRecord> from_call_json(const Json& value) {
    RecordReader reader(value, "ClipResultsRequest");
    // Comes first because a lookup in a value that is no object finds nothing, which would be
    // refused as a missing field instead of a wrong type.
    TRY_STATUS(reader.check_object());
    ClipResultsRequestRecord record;
    record.request.metadata_path = TRY(reader.required<kind::Text>("metadataPath"));
    // Missing and null both give an empty optional, so {"metadataPath": "a"} is enough; another
    // value goes through the kind's decoding and can be refused.
    record.request.render_output_dir = TRY(reader.optional<kind::Text>("renderOutputDir"));
    return record;
  }
};

}  // namespace

void register_results_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;
  using OptionalText = kind::Optional<kind::Text>;

  table.add(command(
      "close_edit_workspace_window", async,
      [](CommandContext& ctx, std::string editor_id) {
        return results::close_edit_workspace_window(ctx.app, editor_id);
      },
      arg<kind::Text>("editorId")));

  table.add(command(
      "delete_job_artifacts", sync,
      [](CommandContext&, std::optional<std::string> output_dir, std::optional<std::string> source_path,
         bool source_confirmed, std::string resume_key, bool delete_cache) {
        // The braces fill the request by position, and both paths have the same type: swapping
        // them would still compile and hand over the wrong paths.
        return results::delete_job_artifacts(
            app::approved_folders(),
            {std::move(output_dir), std::move(source_path), source_confirmed, std::move(resume_key), delete_cache});
      },
      arg<OptionalText>("outputDir"), arg<OptionalText>("sourcePath"), arg<kind::Flag>("sourceConfirmed"),
      arg<kind::Text>("resumeKey"), arg<kind::Flag>("deleteCache")));

  table.add(command("get_disk_free_bytes", sync, [](CommandContext&) { return results::get_disk_free_bytes(); }));

  table.add(command(
      "import_brand_logo", sync,
      [](CommandContext& ctx, std::string source) -> Result<std::string> {
        // A failed import returns here, so the local-file permission below is asked only for a
        // logo that was stored.
        const std::string stored = TRY(results::import_brand_logo(source));
        // The configuration page previews it through the local-file address.
        (void)ctx.app.allow_local_file(stored);
        // Answered whatever the permission call reported, since its result is discarded.
        return stored;
      },
      arg<kind::Text>("source")));

  table.add(command(
      "import_edit_music", sync,
      [](CommandContext& ctx, std::string path) { return results::import_edit_music(ctx.app, path); },
      arg<kind::Text>("path")));

  table.add(command(
      "load_clip_results", sync,
      [](CommandContext& ctx, std::string metadata_path, std::optional<std::string> render_output_dir) {
        return results::load_clip_results(ctx.app, metadata_path, render_output_dir);
      },
      arg<kind::Text>("metadataPath"), arg<OptionalText>("renderOutputDir")));

  table.add(command(
      "load_clip_results_batch", sync,
      [](CommandContext& ctx, std::vector<ClipResultsRequestRecord> records) -> Result<CompactJsonText> {
        std::vector<results::ClipResultsRequest> requests;
        requests.reserve(records.size());
        // Keeps the call's order, so request i belongs to entry i; the records are left moved-from
        // and must not be read afterwards.
        for (auto& record : records) requests.push_back(std::move(record.request));
        return results::load_clip_results_batch(ctx.app, requests);
      },
      arg<kind::ListOf<kind::Record<ClipResultsRequestRecord>>>("results")));

  table.add(command(
      "open_desktop_path", sync,
      [](CommandContext&, std::string path, bool reveal) {
        return results::open_desktop_path(*platform::desktop_opener(), path, reveal);
      },
      arg<kind::Text>("path"), arg<kind::Flag>("reveal")));

  table.add(command(
      "open_edit_workspace_window", async,
      [](CommandContext& ctx, std::string editor_id) {
        return results::open_edit_workspace_window(ctx.app, editor_id);
      },
      arg<kind::Text>("editorId")));

  table.add(command(
      "relink_clip_source", sync,
      [](CommandContext&, std::string metadata_path, std::string source_path) {
        return results::relink_clip_source(app::approved_folders(), metadata_path, source_path);
      },
      arg<kind::Text>("metadataPath"), arg<kind::Text>("sourcePath")));
}

}  // namespace tarvoni::commands
