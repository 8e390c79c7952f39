/*
 * Carries captions from the job's JSON to the burn-in filter. parse_cues() reads and sorts them in
 * source time, cues_in_range() cuts them to a span, and cues_for_clip() and cues_for_stretches()
 * build on that cut to move them into clip time. The remaining functions settle the look, the text
 * shown and the fonts folder, and cue_json() writes a cue back in the shape parse_cues() reads.
 */
#include "worker/media/subtitles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/utf8.hpp"
#include "worker/common/json_values.hpp"
#include "worker/media/caption_look.hpp"
#include "worker/media/filter_escape.hpp"

namespace tarvoni::worker {

std::vector<Cue> parse_cues(const Json& list) {
  std::vector<Cue> cues;
  if (!list.is_array()) return cues;
  int number = 0;
  for (const auto& entry : list) {
    // Counts skipped entries too, so a cue without an id is named by its place in the list: the
    // third stays "3" even when the first is dropped.
    ++number;
    if (!entry.is_object()) continue;
    const double start = number_or(entry, "start", -1);
    const double end = number_or(entry, "end", -1);
    const std::string text = nonempty_text_or(entry, "text", "");
    // Missing times default to -1, so this drops them together with negative times, empty spans
    // and blank texts.
    if (start < 0 || end <= start || trim_unicode(text).empty()) continue;
    Cue cue;
    // A text id is kept as it is and a numeric one becomes its JSON text, 7 giving "7"; an id of
    // another type falls back to the number.
    cue.id = entry.contains("id") && entry["id"].is_string()   ? entry["id"].get<std::string>()
             : entry.contains("id") && entry["id"].is_number() ? entry["id"].dump()
                                                               : std::to_string(number);
    cue.start = start;
    cue.end = end;
    cue.text = text;
    if (auto t = entry.find("translation"); t != entry.end() && t->is_string() && !t->get<std::string>().empty())
      cue.translation = t->get<std::string>();
    // Only these keys pass into the style, still as raw JSON values; cue_json() later writes them
    // back beside the cue's own fields.
    for (const char* key : {"font", "size", "color", "bold", "highlight", "position", "position_y", "outline", "shadow",
                            "safe_area", "max_lines", "animation"})
      if (entry.contains(key)) cue.style[key] = entry[key];
    if (auto words = entry.find("words"); words != entry.end() && words->is_array()) {
      for (const auto& item : *words) {
        if (!item.is_object()) continue;
        CueWord word;
        word.text = std::string(trim_unicode(nonempty_text_or(item, "text", "")));
        word.start = number_or(item, "start", -1);
        word.end = number_or(item, "end", -1);
        // A word may end where it starts, unlike a cue. A bad word is dropped alone and the cue
        // stays.
        if (word.text.empty() || word.start < 0 || word.end < word.start) continue;
        for (const char* key : {"color", "highlight", "size", "bold", "font"})
          if (item.contains(key)) word.style[key] = item[key];
        cue.words.push_back(std::move(word));
      }
    }
    cues.push_back(std::move(cue));
  }
  // Stable, so cues that start together keep the order they were given in.
  std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
  return cues;
}

namespace {

// The options that make a caption's look, as caption_style reads them.
constexpr const char* kCaptionLookKeys[] = {"subtitle_font",      "subtitle_color",    "subtitle_highlight_color",
                                            "subtitle_highlight", "subtitle_position", "subtitle_animation"};

}  // namespace

// Keeps absent keys absent, so caption_style() still applies its own defaults to them. The result
// is an empty object when the options are not an object.
Json caption_options(const Json& options) {
  Json look = Json::object();
  if (!options.is_object()) return look;
  for (const char* key : kCaptionLookKeys)
    if (auto found = options.find(key); found != options.end()) look[key] = *found;
  return look;
}

CaptionStyle caption_style(const Json& options) {
  CaptionStyle style;
  style.font = shipped_caption_family(nonempty_text_or(options, "subtitle_font", style.font));
  style.color = nonempty_text_or(options, "subtitle_color", style.color);
  style.highlight_color = nonempty_text_or(options, "subtitle_highlight_color", style.highlight_color);
  style.highlight = flag_or(options, "subtitle_highlight", style.highlight);
  // Anything but "top", "center" or "middle" ends as "bottom", including the default "smart".
  const std::string position = nonempty_text_or(options, "subtitle_position", "smart");
  // The settings page names the middle place "middle".
  style.position = position == "top" ? "top" : position == "center" || position == "middle" ? "center" : "bottom";
  style.animation = nonempty_text_or(options, "subtitle_animation", style.animation);
  // Without a fonts folder libass looks the families up among the system's fonts: not known here.
  if (std::string fonts = caption_fonts_dir(); !fonts.empty()) style.fonts_dir = std::move(fonts);
  return style;
}

// Times stay in source seconds. A cue cut at an edge keeps its whole text; just its times and its
// word list shrink.
std::vector<Cue> cues_in_range(const std::vector<Cue>& cues, double from, double to) {
  std::vector<Cue> kept;
  for (const auto& cue : cues) {
    const double start = std::max(cue.start, from);
    const double end = std::min(cue.end, to);
    // Cues outside the range come out with a negative length and fall here too, along with
    // slivers: a cue of 4 to 10 s in a range from 9.97 s has 0.03 s left and is dropped.
    if (end - start < 0.05) continue;
    Cue cut = cue;
    cut.start = start;
    cut.end = end;
    // The copy brought all the words along; they are added again below, cut to the range.
    cut.words.clear();
    for (const auto& word : cue.words) {
      // A word that merely touches an edge is left out, as it would have no length inside.
      if (word.end <= from || word.start >= to) continue;
      CueWord inside = word;
      inside.start = std::max(word.start, from);
      inside.end = std::min(word.end, to);
      cut.words.push_back(std::move(inside));
    }
    kept.push_back(std::move(cut));
  }
  return kept;
}

std::vector<Cue> cues_for_clip(const std::vector<Cue>& cues, double clip_start, double clip_end) {
  std::vector<Cue> placed = cues_in_range(cues, clip_start, clip_end);
  // With a clip from 60 s, a cue at 65 to 68 s moves to 5 to 8 s. The cut comes first, so no time
  // turns negative.
  for (auto& cue : placed) {
    cue.start -= clip_start;
    cue.end -= clip_start;
    for (auto& word : cue.words) {
      word.start -= clip_start;
      word.end -= clip_start;
    }
  }
  return placed;
}

// The stretches are laid end to end in the order of `kept`. With 10 to 20 s and 30 to 45 s kept, a
// cue at 32 s lands at 32 - 30 + 10 = 12 s. A cue that reaches into two stretches appears once in
// each, with the same id.
std::vector<Cue> cues_for_stretches(const std::vector<Cue>& cues, const std::vector<KeptSpan>& kept) {
  std::vector<Cue> placed;
  double offset = 0;
  for (const KeptSpan& span : kept) {
    for (Cue cue : cues_for_clip(cues, span.start, span.end)) {
      cue.start += offset;
      cue.end += offset;
      for (auto& word : cue.words) {
        word.start += offset;
        word.end += offset;
      }
      placed.push_back(std::move(cue));
    }
    // Grows by the full stretch even if no cue fell in it, otherwise later captions would run
    // ahead of the picture.
    offset += span.end - span.start;
  }
  return placed;
}

// Without a translation both other modes fall back to the cue's own text, so a caption is not
// lost.
std::string shown_text(const Cue& cue, const std::string& display_mode) {
  if (display_mode == "translation" && cue.translation) return *cue.translation;
  if (display_mode == "bilingual" && cue.translation) return cue.text + "\n" + *cue.translation;
  return cue.text;
}

std::string caption_fonts_dir() {
  std::error_code error;
  // A folder that is set but does not exist gives an empty answer; the program's own folder is not
  // tried then.
  if (const char* given = std::getenv("ZEDODAVIVIR_FONTS_DIR"); given && *given)
    return std::filesystem::is_directory(given, error) ? given : std::string();
  // Started without the host (a bench, a test): the fonts of the program folder the worker sits
  // in, <folder>/bin/worker beside <folder>/fonts.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // The first parent_path() drops the program's name, the second its bin folder. The link is read
  // instead of the working directory, which may be anywhere.
  const std::filesystem::path beside = program.parent_path().parent_path() / "fonts";
  return std::filesystem::is_directory(beside, error) ? beside.string() : std::string();
}

// Both paths are escaped because characters such as a colon separate options in an ffmpeg filter.
// With no folder the option is left out.
std::string burn_in_filter(const std::string& ass_path, const std::string& fonts_dir) {
  std::string filter = "subtitles=filename=" + graph_escape(ass_path);
  if (!fonts_dir.empty()) filter += ":fontsdir=" + graph_escape(fonts_dir);
  return filter;
}

Json cue_json(const Cue& cue) {
  // The style goes in first, so the cue's own fields written after it win over a style key of the
  // same name.
  Json out = cue.style.is_object() ? cue.style : Json::object();
  out["id"] = cue.id;
  // Rounded to milliseconds: 1.23456 becomes 1.235, which also clears the tails left by adding and
  // subtracting offsets.
  out["start"] = std::round(cue.start * 1000) / 1000;
  out["end"] = std::round(cue.end * 1000) / 1000;
  out["text"] = cue.text;
  if (cue.translation) out["translation"] = *cue.translation;
  // A cue without words gets no "words" key at all, not an empty list.
  if (!cue.words.empty()) {
    Json words = Json::array();
    for (const auto& word : cue.words) {
      Json item = word.style.is_object() ? word.style : Json::object();
      item["text"] = word.text;
      item["start"] = std::round(word.start * 1000) / 1000;
      item["end"] = std::round(word.end * 1000) / 1000;
      words.push_back(std::move(item));
    }
    out["words"] = std::move(words);
  }
  return out;
}

}  // namespace tarvoni::worker
