/*
 * Answers short questions about one video source by running yt-dlp, ffprobe or ffmpeg and turning
 * what they print into a single JSON value. Each run function checks its argument first, then
 * finds the tools it needs, runs them and reads their output. The first step that cannot go on
 * ends the mode through print_refusal on the error stream, while a result goes through
 * print_answer on the output stream. Nothing is kept between calls; the modes share only the
 * runner handed in and the small text helpers, which let the two channel modes treat missing
 * fields alike.
 */
#include "worker/one_shot/one_shot_modes.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/json.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"
#include "platform/private_folder.hpp"
#include "worker/clip_job/source_input.hpp"
#include "worker/common/json_values.hpp"
#include "worker/media/media_probe.hpp"
#include "worker/protocol/one_answer.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Quality of a web source from yt-dlp's description of it.
Result<Json> probe_url_quality(ToolRunner& runner, const std::string& url) {
  const std::string downloader = TRY(find_downloader());
  // "-J" makes yt-dlp print its description as JSON instead of downloading, and "--no-playlist"
  // keeps an address that names both a video and a playlist to the video. The "--" ends the
  // options, so the address cannot be read as one.
  auto run = TRY(runner.run({downloader, "-J", "--no-playlist", "--skip-download", "--", url}));
  if (!run.status.success()) return fail(download_failure_text(run.stderr_tail, "yt-dlp gagal membaca alamat"));
  auto info = parse_json(run.stdout_text);
  if (!info || !info->is_object()) return fail("yt-dlp gave no readable description of the address.");
  const int width = static_cast<int>(number_or(*info, "width", 0));
  const int height = static_cast<int>(number_or(*info, "height", 0));
  const bool is_live = info->value("is_live", false) == true;
  // A width or height left at 0, as with a source that has only sound, gives "unknown" rather than
  // a label worked out from a missing size.
  return Json{{"width", width},
              {"height", height},
              {"quality", width > 0 && height > 0 ? quality_label(width, height) : "unknown"},
              {"is_live", is_live},
              {"duration", number_or(*info, "duration", 0)},
              {"title", info->value("title", "")},
              {"source", "url"}};
}

}  // namespace

int run_probe_source_quality(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err) {
  // Equal has_value() results mean both sources were given or neither was; both cases are refused,
  // so below this point exactly one is set.
  if (args.url.has_value() == args.input_path.has_value())
    return print_refusal(err, "Give exactly one source: --url or --input-path.");
  if (args.url) {
    // The address is checked before yt-dlp starts, and the refusal carries invalid_input, which
    // sets it apart from a failure of the tool.
    if (!is_http_url(*args.url))
      return print_refusal(err, Error("Alamat video tidak valid (bukan http atau https).", ErrorCode::invalid_input));
    auto quality = probe_url_quality(runner, *args.url);
    if (!quality) return print_refusal(err, quality.error());
    return print_answer(out, *quality);
  }
  auto source = local_source(*args.input_path);
  if (!source) return print_refusal(err, source.error());
  auto ffprobe = resolve_tool(args.ffprobe, "ffprobe", "ffmpeg");
  if (!ffprobe) return print_refusal(err, ffprobe.error());
  auto media = probe_media(runner, *ffprobe, source->path);
  if (!media) return print_refusal(err, media.error());
  // Duration and frame rate are rounded to thousandths: 30000/1001 frames a second becomes
  // 29970.03, then 29970, then 29.97. "fps", "has_audio" and "video_codec" appear only in this
  // local answer, so a reader of both kinds cannot count on them.
  return print_answer(out, Json{{"width", media->width},
                                {"height", media->height},
                                {"quality", quality_label(media->width, media->height)},
                                {"is_live", false},
                                {"duration", std::round(media->duration * 1000) / 1000},
                                {"fps", std::round(media->frame_rate * 1000) / 1000},
                                {"has_audio", media->has_audio},
                                {"video_codec", media->video_codec},
                                {"title", source->title},
                                {"source", "local"}});
}

int run_resolve_playlist(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err) {
  // A missing option becomes empty text and goes through the same address check as a given one.
  const std::string url = args.playlist_url.value_or("");
  if (!is_http_url(url))
    return print_refusal(err, Error("Invalid or unsupported playlist URL.", ErrorCode::invalid_input));
  // Without yt-dlp an address stands for itself; with it, a playlist opens into its entries.
  auto downloader = find_downloader();
  // The single entry still comes in an array, the same shape as a resolved playlist.
  if (!downloader) return print_answer(out, Json::array({Json{{"title", title_from_url(url)}, {"url", url}}}));
  // "--flat-playlist" lists the entries without opening each video, which keeps a long playlist
  // quick but leaves the entries with fewer fields.
  auto run = runner.run({*downloader, "-J", "--flat-playlist", "--", url});
  if (!run) return print_refusal(err, run.error().context("yt-dlp gagal dijalankan: "));
  if (!run->status.success())
    return print_refusal(err, Error(download_failure_text(run->stderr_tail, "yt-dlp gagal membaca alamat"),
                                    download_failure_error_code(run->stderr_tail)));
  auto info = parse_json(run->stdout_text);
  if (!info || !info->is_object()) return print_refusal(err, "yt-dlp gave no readable description of the address.");
  Json entries = Json::array();
  if (auto list = info->find("entries"); list != info->end() && list->is_array()) {
    for (const auto& entry : *list) {
      if (!entry.is_object()) continue;
      // The page address is preferred; "url" is tried only when it is missing or empty. An entry
      // whose chosen address is not http or https is dropped, without failing the rest of the
      // list.
      std::string entry_url = entry.value("webpage_url", "");
      if (entry_url.empty()) entry_url = entry.value("url", "");
      if (!is_http_url(entry_url)) continue;
      std::string title = entry.value("title", "");
      entries.push_back(Json{{"title", title.empty() ? title_from_url(entry_url) : title}, {"url", entry_url}});
    }
  }
  // A single video has no "entries", and a playlist may have had all of its entries dropped above.
  // Either way the requested address becomes the one entry, so a successful answer is never an
  // empty array.
  if (entries.empty()) {
    std::string title = info->value("title", "");
    entries.push_back(Json{{"title", title.empty() ? title_from_url(url) : title}, {"url", url}});
  }
  return print_answer(out, entries);
}

int run_local_thumbnail(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err) {
  // Checked before the source or the tools are touched, so a bad command line leaves no folder
  // behind.
  if (!args.thumbnail_dest || args.thumbnail_dest->empty())
    return print_refusal(err, "Missing value for --thumbnail-dest.");
  auto source = local_source(args.thumbnail_source.value_or(""));
  if (!source) return print_refusal(err, source.error());
  auto ffmpeg = resolve_tool(args.ffmpeg, "ffmpeg", "ffmpeg");
  if (!ffmpeg) return print_refusal(err, ffmpeg.error());
  auto ffprobe = resolve_tool(args.ffprobe, "ffprobe", "ffmpeg");
  if (!ffprobe) return print_refusal(err, ffprobe.error());
  auto media = probe_media(runner, *ffprobe, source->path);
  if (!media) return print_refusal(err, media.error());

  // Made absolute so that a bare name such as "a.jpg" has a parent folder, which the folder
  // creation and the private folder below both need.
  const fs::path dest = fs::absolute(*args.thumbnail_dest);
  std::error_code error;
  // A folder that already exists is no error here; only a real failure to create it sets the code.
  fs::create_directories(dest.parent_path(), error);
  if (error) return print_refusal(err, "Folder thumbnail tidak dapat ditulis: " + dest.parent_path().string());
  // Written in a private folder beside it and renamed: the host answers an existing thumbnail
  // file at once, so a half-written one must never carry the final name.
  auto work = platform::PrivateFolder::make_in(dest.parent_path(), ".thumbnail-");
  if (!work) return print_refusal(err, "Folder thumbnail tidak dapat ditulis: " + dest.parent_path().string());
  const fs::path partial = work->path() / "thumbnail.jpg";
  // The frame is taken a tenth of the way in, at most 5 seconds: a 20 second video gives 2 s, a
  // 120 second one gives 5 s instead of 12. A duration of 0 gives the first frame.
  const double at = std::min(5.0, media->duration * 0.1);
  // "-ss" stands before "-i" so ffmpeg seeks in the input rather than decoding up to the moment.
  // The scale never enlarges, and -2 keeps the proportions with an even height: 1920x1080 becomes
  // 640x360. The inner quotes keep the comma of min() from splitting the filter chain, and
  // "-update 1" lets the image writer take a plain file name without a number pattern.
  auto run = runner.run({*ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y", "-ss", display_to_string(at), "-i",
                         source->path, "-frames:v", "1", "-vf", "scale='min(640,iw)':-2", "-q:v", "4", "-update", "1",
                         partial.string()});
  if (!run || !run->status.success()) {
    fs::remove(partial, error);
    return print_refusal(err, tool_failure("ffmpeg gagal membuat thumbnail", run));
  }
  // The private folder lies inside the destination's folder, so this is a move within one
  // directory tree that replaces an older thumbnail. It also catches an ffmpeg that ended with
  // success but wrote no frame, since there is then nothing to rename.
  fs::rename(partial, dest, error);
  if (error) {
    fs::remove(partial, error);
    return print_refusal(err, "Thumbnail tidak dapat dipindahkan ke tempatnya: " + dest.string());
  }
  return print_answer(out, Json{{"thumbnail_path", dest.string()}});
}

}  // namespace tarvoni::worker

namespace tarvoni::worker {

namespace {

// Returns the first non-empty string among the keys, so their order is their priority. Missing
// keys, nulls and values of other types are passed over; empty text means none of them fitted.
std::string first_text(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (auto found = object.find(key);
        found != object.end() && found->is_string() && !found->get<std::string>().empty())
      return found->get<std::string>();
  return {};
}

// Turns "not found" into JSON null, so the answer never holds an empty string in its place.
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

// Asks yt-dlp about the address and picks the channel's name, link and id from the description.
// "--playlist-items 1" matters for a channel page, which would otherwise have its whole list of
// videos read.
int run_channel_from_url(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err) {
  const std::string url = args.channel_url.value_or("");
  if (!is_http_url(url)) return print_refusal(err, Error("URL video tidak valid.", ErrorCode::invalid_input));
  auto downloader = find_downloader();
  if (!downloader) return print_refusal(err, downloader.error());
  auto run = runner.run({*downloader, "-J", "--skip-download", "--playlist-items", "1", "--no-warnings",
                         "--socket-timeout", "10", "--", url});
  if (!run) return print_refusal(err, run.error().context("yt-dlp gagal dijalankan: "));
  if (!run->status.success())
    return print_refusal(err, Error(download_failure_text(run->stderr_tail, "Channel tidak dapat dibaca dari URL ini"),
                                    download_failure_error_code(run->stderr_tail)));
  auto info = parse_json(run->stdout_text);
  if (!info || !info->is_object()) return print_refusal(err, "Channel tidak dapat dibaca dari URL ini.");
  // A channel page describes itself; a video names its channel.
  const bool is_channel = info->value("_type", "") == "playlist" && !info->contains("channel");
  std::string name = first_text(*info, {"channel", "uploader", "playlist_uploader"});
  std::string channel_url = first_text(*info, {"channel_url", "uploader_url"});
  // Only a page that describes itself may lend its title and address. For a video these are the
  // video's own, and would pass for the channel's.
  if (is_channel) {
    if (name.empty()) name = first_text(*info, {"title"});
    if (channel_url.empty()) channel_url = first_text(*info, {"webpage_url"});
  }
  // A name or a link alone is enough for an answer; an id alone is not.
  if (name.empty() && channel_url.empty()) return print_refusal(err, "Channel tidak dapat dibaca dari URL ini.");
  return print_answer(out, Json{{"name", text_or_null(name)},
                                {"url", text_or_null(channel_url)},
                                {"id", text_or_null(first_text(*info, {"channel_id", "uploader_id"}))}});
}

// Works in two stages: the file's own tags first, then a web search by title. Failing to open the
// source or to run ffprobe is a refusal, but a search that finds nothing is a normal answer with
// nulls.
int run_detect_local_channel(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err) {
  auto source = local_source(args.channel_source.value_or(""));
  if (!source) return print_refusal(err, source.error());
  auto ffprobe = resolve_tool(args.ffprobe, "ffprobe", "ffmpeg");
  if (!ffprobe) return print_refusal(err, ffprobe.error());
  auto tags_run = runner.run(
      {*ffprobe, "-v", "error", "-print_format", "json", "-show_entries", "format_tags", "-i", source->path});
  if (!tags_run) return print_refusal(err, tags_run.error());
  std::string title = source->title;
  // Output that does not parse as an object skips the tag stage and goes on to the search with the
  // source's own title.
  if (auto probed = parse_json(tags_run->stdout_text); probed && probed->is_object()) {
    Json tags = Json::object();
    if (auto format = probed->find("format"); format != probed->end() && format->is_object())
      if (auto found = format->find("tags"); found != format->end() && found->is_object())
        for (const auto& [key, value] : found->items()) {
          // Containers differ in the case of their tag names, "ARTIST" in one and "artist" in
          // another, so keys are lowered before the lookups. If two keys differ only in case, the
          // later one wins.
          std::string lower = key;
          for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          tags[lower] = value;
        }
    const std::string tagged_title = first_text(tags, {"title"});
    if (!tagged_title.empty()) title = tagged_title;
    const std::string name = first_text(tags, {"channel", "artist", "album_artist", "author", "publisher"});
    std::string url = first_text(tags, {"channel_url", "purl", "url"});
    if (!is_http_url(url)) {
      // A link in the description or comment ("... https://site/@channel ...").
      std::stringstream words(first_text(tags, {"comment", "description", "synopsis"}));
      // Splits the text at white space and keeps the first word that is a web address. Only the
      // first non-empty tag of the three is searched.
      for (std::string word; words >> word;)
        if (is_http_url(word)) {
          url = word;
          break;
        }
    }
    // Either a name or a link settles it without the network; the one not found is null.
    if (!name.empty() || is_http_url(url))
      return print_answer(out, Json{{"source", "metadata"},
                                    {"name", text_or_null(name)},
                                    {"url", is_http_url(url) ? Json(url) : Json(nullptr)},
                                    {"matched_title", title}});
  }
  // Nothing in the file: ask yt-dlp for the first video of that title, when it is installed.
  Json nothing{{"source", "search"}, {"name", nullptr}, {"url", nullptr}, {"matched_title", nullptr}};
  auto downloader = find_downloader();
  if (!downloader || trim_unicode(title).empty()) return print_answer(out, nothing);
  // The "ytsearch1:" prefix asks yt-dlp for one search result, and the flat listing avoids opening
  // the video itself.
  auto run = runner.run(
      {*downloader, "-J", "--flat-playlist", "--no-warnings", "--socket-timeout", "10", "--", "ytsearch1:" + title});
  if (!run || !run->status.success()) return print_answer(out, nothing);
  auto found = parse_json(run->stdout_text);
  // The object check must come first, because indexing by key needs an object. A missing "entries"
  // reads as null here, fails is_array and ends as nothing found.
  if (!found || !found->is_object() || !(*found)["entries"].is_array() || (*found)["entries"].empty())
    return print_answer(out, nothing);
  const Json& entry = (*found)["entries"][0];
  if (!entry.is_object()) return print_answer(out, nothing);
  // "matched_title" is the title of the video found, not the one searched for, so the two can be
  // compared.
  return print_answer(out, Json{{"source", "search"},
                                {"name", text_or_null(first_text(entry, {"channel", "uploader"}))},
                                {"url", text_or_null(first_text(entry, {"channel_url", "uploader_url"}))},
                                {"matched_title", text_or_null(first_text(entry, {"title"}))}});
}

}  // namespace tarvoni::worker
