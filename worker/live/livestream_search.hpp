#pragma once
// "--multistream-search <query> --search-limit <n>": live streams found by yt-dlp in YouTube's
// search with its "live" filter. The answer is one JSON list on standard output, one row per
// stream that is live now:
//   [{"video_id", "url", "title", "channel", "thumbnail", "viewers", "recommended",
//     "recommendation_score"}]
// The score grows with the viewers watching (0 to 100); a row is recommended from 1,000 viewers.
// Without yt-dlp the run fails with a message saying that search needs it.
#include <optional>
#include <string>
#include <vector>

#include "contract/worker_request.hpp"
#include "core/json.hpp"

namespace tarvoni::worker {

inline constexpr const char* kSearchNeedsYtDlp =
    "Pencarian live membutuhkan yt-dlp. Pasang yt-dlp agar siaran langsung dapat dicari.";

// The search page address with the live filter.
std::string live_search_address(const std::string& query);
// yt-dlp's playlist JSON (flat) to the result list, at most `limit` live entries.
Json live_search_results(const Json& playlist, std::size_t limit);

int run_livestream_search(const contract::WorkerRequest& request);

}  // namespace tarvoni::worker
