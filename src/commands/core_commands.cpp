/*
 * Registers synchronous commands whose bodies pass decoded arguments to the app functions and
 * answer with what those return, without using the blocking pool. The two configuration file
 * commands first check the path; the other bodies add no checks of their own beyond the decoding
 * by kind.
 */
#include "commands/core_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "app/ai_config.hpp"
#include "app/cache_cleanup.hpp"
#include "app/config_files.hpp"
#include "app/diagnostics_report.hpp"
#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"
#include "app/system_notification.hpp"
#include "commands/result_records.hpp"

namespace tarvoni::commands {

void register_core_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;

  // retentionDays is required and read as a u64, so a call without it is refused before
  // cleanup_cache runs.
  table.add(command(
      "cleanup_cache", sync,
      [](CommandContext& ctx, std::uint64_t retention_days) { return app::cleanup_cache(ctx.app, retention_days); },
      arg<kind::U64>("retentionDays")));

  table.add(
      command("get_ai_configuration", sync, [](CommandContext& ctx) { return app::get_ai_configuration(ctx.app); }));

  table.add(command("get_output_directories", sync,
                    [](CommandContext& ctx) { return app::get_output_directories(ctx.app); }));

  table.add(command(
      "read_configuration_file", sync,
      [](CommandContext&, std::string path) -> Result<Json> {
        // Comes before the read: TRY_STATUS returns the failure, so a refused path never reaches
        // read_configuration_file.
        TRY_STATUS(app::check_configuration_place(path));
        return app::read_configuration_file(path);
      },
      arg<kind::Text>("path")));

  table.add(command(
      "save_ai_configuration", sync,
      [](CommandContext& ctx, std::string base_url, std::optional<std::string> api_key, bool audio,
         bool text_with_timestamp) {
        std::optional<std::string_view> key;
        // The view points into api_key, which lives until the body returns. A missing or null
        // apiKey leaves key unset, while an empty text is passed on as a given key.
        if (api_key) key = *api_key;
        return app::save_ai_configuration(ctx.app, base_url, key, audio, text_with_timestamp);
      },
      arg<kind::Text>("baseUrl"), arg<kind::Optional<kind::Text>>("apiKey"), arg<kind::Flag>("audio"),
      arg<kind::Flag>("textWithTimestamp")));

  // report takes any JSON, null included, but the key itself must be present.
  table.add(command(
      "save_diagnostics_report", sync,
      [](CommandContext& ctx, Json report) { return app::save_diagnostics_report(ctx.app, std::move(report)); },
      arg<kind::Value>("report")));

  table.add(command(
      "show_system_notification", sync,
      [](CommandContext&, std::string title, std::string message) {
        return app::show_system_notification(title, message);
      },
      arg<kind::Text>("title"), arg<kind::Text>("message")));

  table.add(command(
      "write_configuration_file", sync,
      [](CommandContext&, std::string path, Json value) -> Status {
        // The same check as for reading, made before anything is written.
        TRY_STATUS(app::check_configuration_place(path));
        return app::write_configuration_file(path, value);
      },
      arg<kind::Text>("path"), arg<kind::Value>("value")));
}

}  // namespace tarvoni::commands
