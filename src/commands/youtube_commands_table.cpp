/*
 * Registers the commands for uploading a short, cancelling an upload and reading a channel's
 * schedule. An upload first turns its JSON options into a typed record, then claims a turn in the
 * handler, and only then returns the work that uploads. Upload and cancel meet in the shared
 * YouTube state, while the running upload watches the cancelled flag of its turn.
 */
#include "commands/youtube_commands_table.hpp"

#include <string>

#include "commands/record_reader.hpp"
#include "youtube/upload_session.hpp"
#include "youtube/youtube_upload.hpp"

namespace tarvoni::commands {
namespace {

namespace yt = tarvoni::youtube;

// Adapter that lets the command table build upload options from the call's JSON. The first field
// that is missing or of the wrong type ends the reading with its error.
struct UploadOptionsRecord {
  yt::UploadOptions options;
  static Result<UploadOptionsRecord> from_call_json(const Json& value) {
    RecordReader reader(value, "UploadOptions");
    // Comes before the field reads, which presume an object.
    TRY_STATUS(reader.check_object());
    UploadOptionsRecord record;
    auto& o = record.options;
    o.item_id = TRY(reader.required<kind::Text>("itemId"));
    o.file_path = TRY(reader.required<kind::Text>("filePath"));
    o.channel_id = TRY(reader.required<kind::Text>("channelId"));
    o.title = TRY(reader.required<kind::Text>("title"));
    o.description = TRY(reader.required<kind::Text>("description"));
    o.privacy_status = TRY(reader.required<kind::Text>("privacyStatus"));
    o.made_for_kids = TRY(reader.optional<kind::Flag>("madeForKids"));
    o.contains_synthetic_media = TRY(reader.required<kind::Flag>("containsSyntheticMedia"));
    o.consent = TRY(reader.required<kind::Flag>("consent"));
    o.publish_at = TRY(reader.optional<kind::Text>("publishAt"));
    return record;
  }
};

}  // namespace

void register_youtube_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;
  table.add(command(
      "youtube_upload_short", async,
      [](CommandContext& ctx, UploadOptionsRecord record) -> Result<Blocking<OrderedJson>> {
        // Claimed before the work exists, so a refused upload is answered at once.
        auto turn = TRY(yt::begin_upload(*ctx.states.youtube, ctx.states.processing));
        // The turn travels with the work: whether the work runs or is dropped unrun, the flag and
        // the label are given back when it goes.
        return Blocking<OrderedJson>{
            [&app = ctx.app, turn = std::move(turn), options = std::move(record.options)]() -> Result<OrderedJson> {
              // Preset to the failure message, so an exception from run_upload leaves this answer
              // standing. Swallowing the exception also makes sure that the release below is
              // reached.
              Result<OrderedJson> answer = fail("Upload YouTube gagal.");
              try {
                answer = yt::run_upload(app, options, turn->cancelled());
              } catch (...) {
              }
              turn->release();
              return answer;
            }};
      },
      arg<kind::Record<UploadOptionsRecord>>("options")));
  table.add(command("youtube_cancel", sync, [](CommandContext& ctx) -> Status {
    yt::youtube_cancel(*ctx.states.youtube);
    return {};
  }));
  table.add(command(
      "get_youtube_schedule", async,
      [](CommandContext& ctx, std::string channel_id) -> Result<Blocking<Json>> {
        return Blocking<Json>{
            [&app = ctx.app, channel_id = std::move(channel_id)] { return yt::get_youtube_schedule(app, channel_id); }};
      },
      arg<kind::Text>("channelId")));
}

}  // namespace tarvoni::commands
