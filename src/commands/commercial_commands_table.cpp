/*
 * Fills the command table with entries that forward decoded arguments to the commercial functions.
 * Synchronous bodies call them directly and answer at once; asynchronous bodies wrap the call in a
 * Blocking, which the pool runs after the body has returned. That work therefore owns its strings
 * by move and keeps a reference to the app alone, never to the CommandContext. The two publish
 * commands read a record first and hold a processing label around the upload.
 */
#include "commands/commercial_commands_table.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "commands/record_reader.hpp"
#include "commercial/identity_config.hpp"
#include "commercial/identity_login.hpp"
#include "commercial/identity_state.hpp"
#include "commercial/identity_status.hpp"
#include "commercial/social_connections.hpp"
#include "commercial/social_media_check.hpp"
#include "commercial/social_publish.hpp"
#include "commercial/tiktok_publish.hpp"
#include "processing/process_registry.hpp"
#include "states/managed_states.hpp"

namespace tarvoni::commands {

namespace {

namespace cm = tarvoni::commercial;

// Supplies the from_call_json that kind::Record asks for, around the plain cm request, which the
// command body then moves out.
struct SocialPublishOptions {
  cm::SocialPublishRequest request;
  // An object by member names, or the seven values as an array in the record's order.
  static Result<SocialPublishOptions> from_call_json(const Json& value) {
    // The order gives the array form its meaning: value[0] becomes itemId and value[6]
    // durationSec, so a reordering here changes how a caller's array is read.
    static constexpr std::array<std::string_view, 7> kKeys = {"itemId", "filePath",    "platform",   "accountId",
                                                              "title",  "description", "durationSec"};
    Json object = value;
    if (value.is_array()) {
      // Any other length is refused before a value is read: six values give "invalid length 6,
      // expected struct SocialPublishRequest with 7 elements".
      if (value.size() != kKeys.size()) {
        return fail("invalid length " + std::to_string(value.size()) +
                    ", expected struct SocialPublishRequest with 7 elements");
      }
      // Rebuilt under the member names so that both forms go through the same reads and type
      // checks below.
      object = Json::object();
      for (std::size_t i = 0; i < kKeys.size(); ++i) object[std::string(kKeys[i])] = value[i];
    }
    RecordReader reader(object, "SocialPublishRequest");
    TRY_STATUS(reader.check_object());
    SocialPublishOptions options;
    auto& r = options.request;
    // TRY leaves at the first member that fails, so with several bad members the topmost read
    // decides the error text.
    r.item_id = TRY(reader.required<kind::Text>("itemId"));
    r.file_path = TRY(reader.required<kind::Text>("filePath"));
    r.platform = TRY(reader.required<kind::Text>("platform"));
    r.account_id = TRY(reader.required<kind::Text>("accountId"));
    r.title = TRY(reader.required<kind::Text>("title"));
    r.description = TRY(reader.required<kind::Text>("description"));
    r.duration_sec = TRY(reader.required<kind::Number>("durationSec"));
    return options;
  }
};

// Read like the record above, but without the array form: an array is not converted here and goes
// to check_object as it came.
struct TikTokPublishOptions {
  cm::TikTokPublishRequest request;
  static Result<TikTokPublishOptions> from_call_json(const Json& value) {
    RecordReader reader(value, "TikTokPublishRequest");
    TRY_STATUS(reader.check_object());
    TikTokPublishOptions options;
    auto& r = options.request;
    r.item_id = TRY(reader.required<kind::Text>("itemId"));
    r.intent_key = TRY(reader.required<kind::Text>("intentKey"));
    r.file_path = TRY(reader.required<kind::Text>("filePath"));
    r.account_id = TRY(reader.required<kind::Text>("accountId"));
    r.mode = TRY(reader.required<kind::Text>("mode"));
    r.duration_sec = TRY(reader.required<kind::Number>("durationSec"));
    r.title = TRY(reader.required<kind::Text>("title"));
    // The one member read as optional; the flags below are required and get no default here.
    r.privacy_level = TRY(reader.optional<kind::Text>("privacyLevel"));
    r.disable_comment = TRY(reader.required<kind::Flag>("disableComment"));
    r.disable_duet = TRY(reader.required<kind::Flag>("disableDuet"));
    r.disable_stitch = TRY(reader.required<kind::Flag>("disableStitch"));
    r.brand_content_toggle = TRY(reader.required<kind::Flag>("brandContentToggle"));
    r.brand_organic_toggle = TRY(reader.required<kind::Flag>("brandOrganicToggle"));
    r.is_aigc = TRY(reader.required<kind::Flag>("isAigc"));
    return options;
  }
};

// T has to be named by the caller, because it cannot be deduced from a lambda passed as a
// std::function.
template <class T>
Result<Blocking<T>> blocking(std::function<Result<T>()> work) {
  return Blocking<T>{std::move(work)};
}

// A publish runs under a label of the processing registry until it has ended, so an update is not
// applied (and the program not restarted) in the middle of an upload.
template <class Request, class Publish>
Result<Blocking<Json>> labelled_upload(CommandContext& ctx, std::string label, Request request, Publish publish) {
  // Taken in the body, before any work is queued: if the registry refuses the label, its error is
  // the answer and the upload never starts.
  auto guard = TRY(processing::guard_processing(ctx.states.processing, std::move(label)));
  // A std::function must be copyable, so the guard sits behind a shared_ptr; the label is held
  // until the last copy of the pointer is gone.
  auto held = std::make_shared<processing::ProcessingGuard>(std::move(guard));
  // Captures the app by reference and not ctx, so the app must outlive the work. The lambda is
  // mutable because held is reset inside it.
  return blocking<Json>([&app = ctx.app, held, request = std::move(request), publish]() mutable {
    auto answer = publish(app, request);
    held.reset();  // ended: before the answer goes out
    return answer;
  });
}

}  // namespace

void register_commercial_commands(CommandTable& table) {
  constexpr auto sync = Form::Synchronous;
  constexpr auto async = Form::Asynchronous;
  using OptionalText = kind::Optional<kind::Text>;

  // Shares ctx.states.identity with cancel_identity_login, which is how a cancel reaches the login
  // begun here; it must be set before either runs.
  table.add(command("begin_identity_login", sync,
                    [](CommandContext& ctx) { return cm::begin_identity_login(ctx.app, *ctx.states.identity); }));
  // The empty Status answers null; nothing that cancel_identity_login may return reaches the
  // caller.
  table.add(command("cancel_identity_login", sync, [](CommandContext& ctx) -> Status {
    cm::cancel_identity_login(*ctx.states.identity);
    return {};
  }));
  // The body only builds the work; the status itself is fetched on the blocking pool, and its
  // Result becomes the answer there.
  table.add(command("get_identity_status", async, [](CommandContext& ctx) {
    return blocking<cm::IdentityStatus>([&app = ctx.app] { return cm::identity_status(app); });
  }));
  // The account service's address as this run is configured (its web pages lie under it).
  table.add(command("get_account_service_address", sync,
                    [](CommandContext&) -> Result<std::string> { return TRY(cm::identity_config()).issuer; }));
  table.add(command("logout_identity", async, [](CommandContext& ctx) {
    return blocking<cm::IdentityStatus>([&app = ctx.app] { return cm::logout_identity(app); });
  }));

  // provider may be left out or null and then arrives as nullopt; platform is decoded first, so
  // its error wins when both are bad.
  table.add(command(
      "begin_social_login", async,
      [](CommandContext& ctx, std::string platform, std::optional<std::string> provider) {
        return blocking<Json>([&app = ctx.app, platform = std::move(platform), provider = std::move(provider)] {
          return cm::begin_social_login(app, platform, provider);
        });
      },
      arg<kind::Text>("platform"), arg<OptionalText>("provider")));
  table.add(command("begin_tiktok_login", async, [](CommandContext& ctx) {
    return blocking<Json>([&app = ctx.app] { return cm::begin_tiktok_login(app); });
  }));
  table.add(command("begin_youtube_login", async, [](CommandContext& ctx) {
    return blocking<Json>([&app = ctx.app] { return cm::begin_youtube_login(app); });
  }));
  table.add(command(
      "confirm_x_premium", async,
      [](CommandContext& ctx, std::string account_id) {
        return blocking<Json>(
            [&app = ctx.app, account_id = std::move(account_id)] { return cm::confirm_x_premium(app, account_id); });
      },
      arg<kind::Text>("accountId")));
  table.add(command(
      "get_social_connection_status", async,
      [](CommandContext& ctx, std::string platform) {
        return blocking<Json>([&app = ctx.app, platform = std::move(platform)] {
          return cm::get_social_connection_status(app, platform);
        });
      },
      arg<kind::Text>("platform")));
  table.add(command("get_tiktok_connection_status", async, [](CommandContext& ctx) {
    return blocking<Json>([&app = ctx.app] { return cm::get_tiktok_connection_status(app); });
  }));
  table.add(command("get_youtube_connection_status", async, [](CommandContext& ctx) {
    return blocking<Json>([&app = ctx.app] { return cm::get_youtube_connection_status(app); });
  }));
  table.add(command(
      "get_tiktok_creator_info", async,
      [](CommandContext& ctx, std::string account_id) {
        return blocking<Json>([&app = ctx.app, account_id = std::move(account_id)] {
          return cm::get_tiktok_creator_info(app, account_id);
        });
      },
      arg<kind::Text>("accountId")));
  // Arguments reach the body by position, not by name: platform and targetId are both text, so
  // swapping the two arg entries would still compile and hand each value to the wrong parameter.
  table.add(command(
      "select_social_target", async,
      [](CommandContext& ctx, std::string platform, std::string target_id) {
        return blocking<Json>([&app = ctx.app, platform = std::move(platform), target_id = std::move(target_id)] {
          return cm::select_social_target(app, platform, target_id);
        });
      },
      arg<kind::Text>("platform"), arg<kind::Text>("targetId")));
  table.add(command(
      "disconnect_social", async,
      [](CommandContext& ctx, std::string platform, std::string account_id, std::optional<std::string> via) {
        return blocking<Json>([&app = ctx.app, platform = std::move(platform), account_id = std::move(account_id),
                               via = std::move(via)] { return cm::disconnect_social(app, platform, account_id, via); });
      },
      arg<kind::Text>("platform"), arg<kind::Text>("accountId"), arg<OptionalText>("via")));
  table.add(command(
      "disconnect_tiktok", async,
      [](CommandContext& ctx, std::string account_id) {
        return blocking<Json>(
            [&app = ctx.app, account_id = std::move(account_id)] { return cm::disconnect_tiktok(app, account_id); });
      },
      arg<kind::Text>("accountId")));
  // The key is channelId here, not the accountId of the other disconnect commands; a call that
  // gives only accountId gets the missing-key error.
  table.add(command(
      "disconnect_youtube", async,
      [](CommandContext& ctx, std::string channel_id) {
        return blocking<Json>(
            [&app = ctx.app, channel_id = std::move(channel_id)] { return cm::disconnect_youtube(app, channel_id); });
      },
      arg<kind::Text>("channelId")));

  table.add(command(
      "validate_social_media", async,
      [](CommandContext& ctx, std::string file_path, std::string platform) {
        return blocking<Json>([&app = ctx.app, file_path = std::move(file_path), platform = std::move(platform)] {
          return cm::validate_social_media(app, file_path, platform);
        });
      },
      arg<kind::Text>("filePath"), arg<kind::Text>("platform")));
  // The fields sit under one options key: without it the call fails as a missing key, and a bad
  // field is reported as invalid args `options` for command `publish_social_video`, followed by
  // the reader's description.
  table.add(command(
      "publish_social_video", async,
      [](CommandContext& ctx, SocialPublishOptions options) {
        return labelled_upload(ctx, "social-upload", std::move(options.request), cm::publish_social_video);
      },
      arg<kind::Record<SocialPublishOptions>>("options")));
  table.add(command(
      "publish_tiktok_video", async,
      [](CommandContext& ctx, TikTokPublishOptions options) {
        return labelled_upload(ctx, "tiktok-upload", std::move(options.request), cm::publish_tiktok_video);
      },
      arg<kind::Record<TikTokPublishOptions>>("options")));
  // Goes through plain blocking and, unlike the publish commands, takes no processing label here.
  table.add(command(
      "poll_tiktok_publish", async,
      [](CommandContext& ctx, std::string publish_id, std::string mode) {
        return blocking<Json>([&app = ctx.app, publish_id = std::move(publish_id), mode = std::move(mode)] {
          return cm::poll_tiktok_publish(app, publish_id, mode);
        });
      },
      arg<kind::Text>("publishId"), arg<kind::Text>("mode")));
}

}  // namespace tarvoni::commands
