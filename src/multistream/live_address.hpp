#pragma once
// Which live platform an address belongs to, whether it names a live stream we can watch, and
// the duplicate key under which one live stream is watched once, whatever form its address takes.
#include <optional>
#include <string>
#include <string_view>

namespace tarvoni::multistream {

inline constexpr std::string_view kYouTubeDomain = "youtube.com";
inline constexpr std::string_view kYouTubeShortHost = "youtu.be";
inline constexpr std::string_view kTwitchDomain = "twitch.tv";
inline constexpr std::string_view kTikTokDomain = "tiktok.com";

// "youtube", "twitch", "tiktok", or nothing; from the address's host alone.
std::optional<std::string> live_platform_of_host(std::string_view address);
// A YouTube address (any path), a Twitch channel, or a TikTok "@user/live" page.
bool is_live_address(std::string_view address);
// The duplicate key, or nothing for an address that does not parse.
std::optional<std::string> stream_url_key(std::string_view address);

}  // namespace tarvoni::multistream
