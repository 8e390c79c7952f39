/*
 * Runs one yt-dlp search and reshapes its flat playlist into rows for the host. The limit is
 * applied twice, once in the yt-dlp call and once while building rows, and entries that cannot be
 * used are skipped without an error. Missing details become null or an empty title, so each row
 * has the same keys. Only a run that fails or returns no JSON object ends with exit code 1 and a
 * message on standard error.
 */
#include "worker/live/livestream_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/url.hpp"
#include "platform/path_search.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

namespace {

// Gives null for a missing key, so callers need just one type check for both missing and
// unsuitable values. The object must really be a JSON object.
Json member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}

void print(const Json& value) {
  const std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

std::string live_search_address(const std::string& query) {
  // "sp=EgJAAQ%3D%3D" is the search page's own filter for streams that are live now.
  return "https://www.youtube.com/results?search_query=" + percent_encode(query) + "&sp=EgJAAQ%253D%253D";
}

// A playlist without an entries list gives an empty result, which the host sees as nothing found.
// Skipped entries do not count towards the limit.
Json live_search_results(const Json& playlist, std::size_t limit) {
  Json results = Json::array();
  const auto entries = playlist.find("entries");
  if (entries == playlist.end() || !entries->is_array()) return results;
  for (const auto& entry : *entries) {
    if (results.size() >= limit) break;
    if (!entry.is_object()) continue;
    const Json id = member(entry, "id");
    if (!id.is_string() || id.get<std::string>().empty()) continue;
    // The search page's filter lists live streams; an entry that says otherwise is left out.
    const Json live_status = member(entry, "live_status");
    // Flat entries may lack this field, so only a text value other than "is_live" rules one out.
    if (live_status.is_string() && live_status != "is_live") continue;
    Json url = member(entry, "url");
    // The url may be missing or not a full address; the watch address is then built from the id.
    if (!url.is_string() || !url.get<std::string>().starts_with("http"))
      url = "https://www.youtube.com/watch?v=" + id.get<std::string>();
    Json thumbnail = member(entry, "thumbnail");
    if (!thumbnail.is_string()) {
      const Json thumbnails = member(entry, "thumbnails");
      // With no single thumbnail, the last of the list is taken; an empty list gives null.
      thumbnail = thumbnails.is_array() && !thumbnails.empty() && thumbnails.back().is_object()
                      ? member(thumbnails.back(), "url")
                      : Json(nullptr);
    }
    Json viewers = member(entry, "concurrent_view_count");
    // An unknown count stays null in the row but counts as 0 for the score, so such a stream is
    // listed and not recommended.
    if (!viewers.is_number_unsigned()) viewers = nullptr;
    const double watching = viewers.is_null() ? 0.0 : viewers.get<double>();
    // The scale is logarithmic and rounded to one decimal: 0 viewers give 0, 1,000 give 60 and
    // 100,000 or more give 100.
    const double score = std::round(std::min(100.0, std::log10(1.0 + watching) / 5.0 * 100.0) * 10) / 10;
    Json channel = member(entry, "channel");
    if (!channel.is_string()) channel = member(entry, "uploader");
    Json row{{"video_id", id},
             {"url", url},
             {"title", member(entry, "title").is_string() ? member(entry, "title") : Json("")},
             {"channel", channel.is_string() ? channel : Json(nullptr)},
             {"thumbnail", thumbnail.is_string() ? thumbnail : Json(nullptr)},
             {"viewers", viewers},
             {"recommended", watching >= 1000},
             {"recommendation_score", score}};
    results.push_back(std::move(row));
  }
  return results;
}

int run_livestream_search(const contract::WorkerRequest& request) {
  const auto query = request.value("--multistream-search");
  std::size_t limit = 12;
  // Text that is not a number reads as 0 and so becomes 1; 50 becomes 20. Without the option the
  // limit is 12.
  if (auto text = request.value("--search-limit")) limit = std::clamp<long>(std::atol(text->c_str()), 1, 20);
  const auto downloader = platform::find_in_path("yt-dlp");
  if (!downloader) {
    std::fprintf(stderr, "%s\n", kSearchNeedsYtDlp);
    return 1;
  }
  ToolRunner runner;
  auto run = runner.run({downloader->string(), "--quiet", "--no-warnings", "--flat-playlist", "--dump-single-json",
                         "--playlist-end", std::to_string(limit), live_search_address(*query)});
  // The first test covers a run that could not take place, the second one where yt-dlp itself
  // reported failure.
  if (!run || !run->status.success()) {
    std::fprintf(stderr, "%s\n", tool_failure("Pencarian live gagal", run).c_str());
    return 1;
  }
  auto playlist = parse_json(run->stdout_text);
  if (!playlist || !playlist->is_object()) {
    std::fprintf(stderr, "Pencarian live gagal: yt-dlp tidak mengembalikan JSON yang valid.\n");
    return 1;
  }
  print(live_search_results(*playlist, limit));
  return 0;
}

}  // namespace tarvoni::worker
