#pragma once
// Subtitle cues burned into a clip: the cue list (the editor's form: "id", "start", "end" in
// source seconds, "text", optional "translation", optional timed "words" and per-cue style
// members), the caption style of the options, and the ASS document that ffmpeg's libass filter
// draws the way the editor's caption renderer draws its preview: a dark box, the lines centred
// about the caption's place, the spoken word highlighted and the entry animation.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

struct CaptionStyle {
  std::string font = "Montserrat";
  double size = 66;  // px of the font's em at an output 1080 px wide
  std::string color = "#FFFFFF";
  std::string highlight_color = "#D9FF57";
  bool highlight = true;  // the spoken word is highlighted ("Sorot kata aktif")
  bool bold = true;
  std::string position = "bottom";   // "top", "center", "bottom"
  std::optional<double> position_y;  // 0.08..0.92 of the height, overrides position
  double outline = 5;
  double shadow = 1;
  double safe_area = 0.08;
  std::string animation = "none";  // "none", "pop", "fade", "rise", "zoom", "type"
  // The folder libass takes its fonts from, when known: a caption font without a file there is
  // drawn by libass's fallback face, sized by that face's metrics.
  std::optional<std::string> fonts_dir;
};

struct CueWord {
  std::string text;
  double start = 0;  // same clock as its cue
  double end = 0;
  Json style = Json::object();  // "color", "highlight", "size", "bold", "font", as given
};

struct Cue {
  std::string id;
  double start = 0;  // seconds (source seconds in a list, clip seconds once placed in a clip)
  double end = 0;
  std::string text;
  std::optional<std::string> translation;
  Json style = Json::object();  // the cue's own style members, as given
  std::vector<CueWord> words;   // the spoken words with their times, when known
  bool spoken = true;           // false for a title card: no word is highlighted
};

// The usable cues of a list, in time order: objects with numeric start < end and a text that is
// not blank. Anything else is left out.
std::vector<Cue> parse_cues(const Json& list);

// From "subtitle_font", "subtitle_color", "subtitle_highlight_color", "subtitle_highlight" and
// "subtitle_position" ("smart" reads as bottom, the lower third inside the apps' safe area); the
// fonts folder of caption_fonts_dir(), when there is one.
CaptionStyle caption_style(const Json& options);
// The options of `options` that caption_style reads: the caption look a job's record keeps, so
// every later rendering of its clips draws the same captions.
Json caption_options(const Json& options);

// The cues that show during [from, to], cut to it, in the list's own time (their words too;
// words wholly outside are dropped).
std::vector<Cue> cues_in_range(const std::vector<Cue>& cues, double from, double to);

// The cues that show during [clip_start, clip_end], cut to it and moved to clip time (their words
// too; words wholly outside the clip are dropped).
std::vector<Cue> cues_for_clip(const std::vector<Cue>& cues, double clip_start, double clip_end);

// The cues of a clip that keeps several stretches of the source (source seconds), in the
// clip's time: the stretches one after another; a cue across a cut shows on both sides of it.
std::vector<Cue> cues_for_stretches(const std::vector<Cue>& cues, const std::vector<KeptSpan>& kept);

// Which text a cue shows: "source", "translation" (the source when it has none) or "bilingual".
std::string shown_text(const Cue& cue, const std::string& display_mode);

// The ASS document for a clip of width x height with the cues in clip time: per cue a box on layer
// 0 and each line on layer 1, with the cue's own style members over `style`. The first line
// (unless only the translation shows) highlights each word in its time, with a left-to-right
// wipe, when `style.highlight` is on or the animation is "type".
std::string ass_document(const std::vector<Cue>& clip_cues, const CaptionStyle& style, int width, int height,
                         const std::string& display_mode = "source");

// "H:MM:SS.cc", as ASS writes times.
std::string ass_time(double seconds);

// The folder of the caption fonts, else empty: ZEDODAVIVIR_FONTS_DIR (the host sets it to
// <resource folder>/fonts) when it is set and names a folder; unset, the "fonts" folder of the
// program folder the worker runs from (<folder>/bin/worker).
std::string caption_fonts_dir();
// The ffmpeg filter that burns an ASS file in (escaped for a filter graph).
std::string burn_in_filter(const std::string& ass_path, const std::string& fonts_dir);

// The cue as the result metadata records it (source seconds).
Json cue_json(const Cue& cue);

}  // namespace tarvoni::worker
