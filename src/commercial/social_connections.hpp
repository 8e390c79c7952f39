#pragma once
// The user's connections at the account service: X, Instagram and Facebook accounts (with
// publishing targets and X's premium confirmation), TikTok accounts and YouTube channels. Each
// command makes one authorised request and answers the service's JSON reply unchanged.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

inline constexpr const char* kInvalidPlatform = "Platform publikasi tidak valid.";
inline constexpr const char* kYoutubeUnsupported =
    "Server Tarvoni belum mendukung upload YouTube. Perbarui backend Identity lalu coba lagi.";

// "x", "instagram" or "facebook", exactly.
bool is_social_platform(std::string_view platform);
// The service's path segment of a platform's connection: "x", "instagram" (only for Instagram
// connected directly) or "meta".
std::string social_connection_segment(std::string_view platform, const std::optional<std::string>& provider);
// The not-supported message for a text ending ": Not Found"; any other text unchanged.
std::string youtube_backend_unsupported(std::string text);
// The YouTube connection status as the interface gets it: a service without YouTube support
// (its failure ends ": Not Found") reads as not connected and not enabled, with the
// not-supported message; any other reply or failure unchanged.
Result<Json> youtube_connection_status_answer(Result<Json> reply);

Result<Json> get_social_connection_status(app::AppHandle& app, const std::string& platform);
Result<Json> begin_social_login(app::AppHandle& app, const std::string& platform,
                                const std::optional<std::string>& provider);
Result<Json> select_social_target(app::AppHandle& app, const std::string& platform, const std::string& target_id);
Result<Json> disconnect_social(app::AppHandle& app, const std::string& platform, const std::string& account_id,
                               const std::optional<std::string>& via);
Result<Json> confirm_x_premium(app::AppHandle& app, const std::string& account_id);

Result<Json> begin_tiktok_login(app::AppHandle& app);
Result<Json> get_tiktok_connection_status(app::AppHandle& app);
Result<Json> get_tiktok_creator_info(app::AppHandle& app, const std::string& account_id);
Result<Json> disconnect_tiktok(app::AppHandle& app, const std::string& account_id);
Result<Json> begin_youtube_login(app::AppHandle& app);
Result<Json> get_youtube_connection_status(app::AppHandle& app);
Result<Json> disconnect_youtube(app::AppHandle& app, const std::string& channel_id);

}  // namespace tarvoni::commercial
