/*
 * Answers one live search: the query and limit come from the command line, yt-dlp reads the search
 * address, and its JSON is reduced to a fixed set of fields. Without the query flag nothing runs
 * and the caller gets no exit code. Otherwise the answer goes to standard output with code 0, or
 * an error text to standard error with code 1.
 */
#include "worker/livestream_search.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/url.hpp"
#include "platform/path_search.hpp"
#include "worker/tool_runner.hpp"

namespace tarvoni::worker {

namespace {

std::optional<std::string> flag_value(const std::vector<std::string>& argv, std::string_view flag) {
  // Stopping one short of the end makes a flag in last place, with no value after it, count as
  // absent. The first match wins.
  for (std::size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] == flag) return argv[i + 1];
  return std::nullopt;
}

Json member(const Json& object, const char* key) {
  // An absent key reads as null, so callers test for null or type and need no lookup of their own.
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}

void print(const Json& value) {
  // Invalid UTF-8 in a title is replaced; the default handler would throw. Indent -1 keeps the
  // object on one line.
  const std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

std::string live_search_address(const std::string& query) {
  // "sp=EgJAAQ%3D%3D" is the search page's own filter for streams that are live now.
  return "https://www.youtube.com/results?search_query=" + percent_encode(query) + "&sp=EgJAAQ%253D%253D";
}

Json live_search_results(const Json& playlist, std::size_t limit) {
  Json results = Json::array();
  const auto entries = playlist.find("entries");
  if (entries == playlist.end() || !entries->is_array()) return results;
  for (const auto& entry : *entries) {
    // The limit counts kept results, so entries skipped below do not use it up.
    if (results.size() >= limit) break;
    if (!entry.is_object()) continue;
    const Json id = member(entry, "id");
    if (!id.is_string()) continue;
    Json url = member(entry, "url");
    // A bare id or a missing address is rebuilt as a watch link from the id, which is known to be
    // a string here.
    if (!url.is_string() || !url.get<std::string>().starts_with("http"))
      url = "https://www.youtube.com/watch?v=" + id.get<std::string>();
    // Text other than "is_live" gives false, but a missing status gives true, since the search
    // already filters for live streams.
    const Json live_status = member(entry, "live_status");
    Json thumbnail = member(entry, "thumbnail");
    if (thumbnail.is_null()) {
      const Json thumbnails = member(entry, "thumbnails");
      if (thumbnails.is_array() && !thumbnails.empty() && thumbnails.back().is_object())
        thumbnail = member(thumbnails.back(), "url");
    }
    results.push_back(Json{{"platform", "youtube"},
                           {"id", id},
                           {"title", member(entry, "title")},
                           {"url", url},
                           {"channel", member(entry, "channel").is_null() ? member(entry, "uploader") : member(entry, "channel")},
                           {"channel_url", member(entry, "channel_url")},
                           {"is_live", live_status.is_string() ? Json(live_status == "is_live") : Json(true)},
                           {"view_count", member(entry, "concurrent_view_count").is_null() ? member(entry, "view_count")
                                                                                           : member(entry, "concurrent_view_count")},
                           {"thumbnail", thumbnail}});
  }
  return results;
}

std::optional<int> run_livestream_search_mode(const std::vector<std::string>& argv) {
  const auto query = flag_value(argv, "--multistream-search");
  if (!query) return std::nullopt;
  std::size_t limit = 12;
  // Text that is no number reads as 0 and becomes 1; 50 becomes 20; without the flag 12 stands.
  if (auto text = flag_value(argv, "--search-limit")) limit = std::clamp<long>(std::atol(text->c_str()), 1, 20);
  const auto downloader = platform::find_in_path("yt-dlp");
  if (!downloader) {
    print(Json{{"query", *query}, {"results", Json::array()}, {"message", kSearchNeedsYtDlp}});
    return 0;
  }
  ToolRunner runner;
  auto run = runner.run({downloader->string(), "--quiet", "--no-warnings", "--flat-playlist", "--dump-single-json",
                         "--playlist-end", std::to_string(limit), live_search_address(*query)});
  // Two failures meet here: no run result, which has only run.error(), and an unsuccessful exit,
  // explained by the tail of standard error.
  if (!run || !run->status.success()) {
    std::fprintf(stderr, "Pencarian live gagal%s.\n",
                 (run ? error_tail_suffix(run->stderr_tail) : ": " + run.error()).c_str());
    return 1;
  }
  auto playlist = parse_json(run->stdout_text);
  if (!playlist || !playlist->is_object()) {
    std::fprintf(stderr, "Pencarian live gagal: yt-dlp tidak mengembalikan JSON yang valid.\n");
    return 1;
  }
  Json results = live_search_results(*playlist, limit);
  // Must be read before results is moved into the answer below.
  const bool none = results.empty();
  print(Json{{"query", *query},
             {"results", std::move(results)},
             {"message", none ? Json("Tidak ada siaran langsung yang cocok.") : Json(nullptr)}});
  return 0;
}

}  // namespace tarvoni::worker
