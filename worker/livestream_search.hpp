#pragma once
// "--multistream-search <query> --search-limit <n>": live streams found by yt-dlp in YouTube's
// search with its "live" filter. The answer is one JSON object on standard output:
//   {"query", "results": [{"platform", "id", "title", "url", "channel", "channel_url",
//    "is_live", "view_count", "thumbnail"}], "message"}
// Without yt-dlp the results are empty and "message" says that search needs it (exit code 0).
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarvoni::worker {

inline constexpr const char* kSearchNeedsYtDlp =
    "Pencarian live membutuhkan yt-dlp. Pasang yt-dlp agar siaran langsung dapat dicari.";

// The search page address with the live filter.
std::string live_search_address(const std::string& query);
// yt-dlp's playlist JSON (flat) to the result list, at most `limit` entries.
Json live_search_results(const Json& playlist, std::size_t limit);

std::optional<int> run_livestream_search_mode(const std::vector<std::string>& argv);

}  // namespace tarvoni::worker
