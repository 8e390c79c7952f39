#pragma once
// The shell's own URI schemes and the remote origins the interface may reach: the one place that
// names them. Each scheme of the shell is also reachable as an http origin on a local-only host.
#include <string_view>

namespace tarvoni::context {

// The page scheme serving the embedded interface files.
inline constexpr std::string_view kPageScheme = "tarvoni";
inline constexpr std::string_view kPageHttpOrigin = "http://tarvoni.localhost";

// The command channel.
inline constexpr std::string_view kIpcScheme = "tarvoni-ipc";
inline constexpr std::string_view kIpcHttpOrigin = "http://tarvoni-ipc.localhost";

// The local-file protocol (pictures and videos inside the local-file scope).
inline constexpr std::string_view kFileScheme = "tarvoni-file";
inline constexpr std::string_view kFileHttpOrigin = "http://tarvoni-file.localhost";

// Where the interface loads YouTube video thumbnails from.
inline constexpr std::string_view kYouTubeThumbnailOrigin = "https://i.ytimg.com";

// The development server (development builds only).
inline constexpr std::string_view kDevServerOrigin = "http://127.0.0.1:1420";
inline constexpr std::string_view kDevServerWsOrigin = "ws://127.0.0.1:1420";

}  // namespace tarvoni::context
