// The captions as an ASS document drawn as the editor's caption renderer draws them: each cue's
// box, its lines placed and squeezed, the active word wiped in its highlight colour.
#include "worker/media/subtitles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/utf8.hpp"
#include "worker/common/json_values.hpp"
#include "worker/media/caption_look.hpp"

namespace tarvoni::worker {

namespace {

// "#RRGGBB" as ASS's "&H00BBGGRR"; anything else is white.
std::string ass_colour(const std::string& hex) {
  std::string digits = hex.starts_with("#") ? hex.substr(1) : hex;
  if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) digits = "FFFFFF";
  for (auto& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "&H00" + digits.substr(4, 2) + digits.substr(2, 2) + digits.substr(0, 2);
}

// Text as a Dialogue line holds it: line breaks as \N; braces and backslashes cannot start
// override codes.
std::string ass_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c == '\n')
      out += "\\N";
    else if (c == '{')
      out += "(";
    else if (c == '}')
      out += ")";
    else if (c == '\\')
      out += "/";
    else
      out.push_back(c);
  }
  return out;
}

// The blank-separated words of a text.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}
}  // namespace

std::string ass_time(double seconds) {
  const long long centis = std::llround(std::max(0.0, seconds) * 100.0);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", centis / 360000, centis / 6000 % 60, centis / 100 % 60,
                centis % 100);
  return text;
}

namespace {

// A number as an override tag takes it: at most one decimal.
std::string tag_number(double value) { return display_to_string(std::round(value * 10) / 10); }

bool is_colour(const Json& value) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  return text.size() == 7 && text[0] == '#' && text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// One cue's look: the options' style with the cue's own members over it.
struct CueLook {
  std::string font;
  double pixels = kCaptionSize;  // the canvas font size at this width
  std::string color;
  std::string highlight_color;
  bool bold = true;
  double centre = kCaptionBottom;  // of the height
  double outline = kCaptionOutline;
  double shadow = 1;
  std::string animation;
};

double place_centre(const std::string& position) {
  if (position == "top") return kCaptionTop;
  if (position == "center" || position == "middle") return kCaptionMiddle;
  return kCaptionBottom;
}

CueLook cue_look(const Cue& cue, const CaptionStyle& style, int width) {
  const Json& s = cue.style;
  CueLook look;
  look.font = nonempty_text_or(s, "font", style.font);
  const double size = number_or(s, "size", style.size);
  look.pixels = std::max(kCaptionMinimumPixels, std::round((size > 0 ? size : style.size) * width / 1080.0));
  look.color = nonempty_text_or(s, "color", style.color);
  look.highlight_color =
      s.contains("highlight") && is_colour(s["highlight"]) ? s["highlight"].get<std::string>() : style.highlight_color;
  look.bold = flag_or(s, "bold", style.bold);
  if (s.contains("position_y") && s["position_y"].is_number())
    look.centre = std::clamp(s["position_y"].get<double>(), kCaptionLowest, kCaptionHighest);
  else if (s.contains("position") && s["position"].is_string())
    look.centre = place_centre(s["position"].get<std::string>());
  else if (style.position_y)
    look.centre = std::clamp(*style.position_y, kCaptionLowest, kCaptionHighest);
  else
    look.centre = place_centre(style.position);
  look.outline = std::max(0.0, number_or(s, "outline", style.outline));
  look.shadow = std::max(0.0, number_or(s, "shadow", style.shadow));
  look.animation = nonempty_text_or(s, "animation", style.animation);
  return look;
}

// The override tags that place a piece at (x, y) with the cue's entry animation; `squeeze` is the
// piece's horizontal scale.
std::string motion_tags(const CueLook& look, double x, double y, int height, double squeeze) {
  std::string tags;
  if (look.animation == "rise") {
    const double lift = 280.0 / 1920.0 * height;
    tags +=
        "\\move(" + tag_number(x) + "," + tag_number(y + lift) + "," + tag_number(x) + "," + tag_number(y) + ",0,220)";
  } else {
    tags += "\\pos(" + tag_number(x) + "," + tag_number(y) + ")";
  }
  const double sx = squeeze * 100;
  // The renderer eases out (1 - (1 - u)^3); a \t acceleration below 1 slows the end the same way.
  if (look.animation == "pop")
    tags += "\\fscx" + tag_number(0.8 * sx) + "\\fscy80\\t(0,140,0.35,\\fscx" + tag_number(sx) + "\\fscy100)";
  else if (look.animation == "zoom")
    tags += "\\fscx" + tag_number(0.7 * sx) + "\\fscy70\\t(0,180,0.35,\\fscx" + tag_number(sx) + "\\fscy100)";
  else if (squeeze < 1)
    tags += "\\fscx" + tag_number(sx);
  if (look.animation == "fade") tags += "\\fad(180,0)";
  return tags;
}

// The metrics of the face libass will draw a family with: the caption font's when its file is in
// the fonts folder (or the folder is not known), else the fallback face's.
const CaptionFont& drawn_face(const std::string& family, const std::optional<std::string>& fonts_dir) {
  const CaptionFont& font = caption_font(family);
  if (!fonts_dir || font.family.empty()) return font;
  std::string stem;
  for (char c : font.family)
    stem.push_back(c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::error_code error;
  if (!fonts_dir->empty())
    for (const auto& entry : std::filesystem::directory_iterator(*fonts_dir, error)) {
      std::string name = entry.path().filename().string();
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name.starts_with(stem)) return font;
    }
  return kFallbackCaptionFont;
}

// The font tags of a face at the canvas size `pixels`: libass sizes by the face's whole height.
std::string face_tags(const std::string& family, double pixels, bool bold,
                      const std::optional<std::string>& fonts_dir) {
  return "\\fn" + ass_text(family) + "\\fs" + tag_number(pixels * drawn_face(family, fonts_dir).win_height) +
         (bold ? "\\b700" : "\\b600");
}

// How wide a text is drawn by the advance widths of the caption font's face in the fonts folder,
// when the folder holds the face and its widths.
std::optional<double> measured_width(std::string_view text, const std::string& family, double pixels, bool bold,
                                     const std::optional<std::string>& fonts_dir) {
  if (!fonts_dir || fonts_dir->empty() || drawn_face(family, fonts_dir).family.empty()) return std::nullopt;
  return drawn_width(*fonts_dir, family, bold ? 700 : 600, text, pixels);
}

// How wide a text is drawn: measured, else its characters at the face's mean advance.
double estimated_width(std::string_view text, const std::string& family, double pixels, bool bold,
                       const std::optional<std::string>& fonts_dir) {
  if (const auto width = measured_width(text, family, pixels, bold, fonts_dir)) return *width;
  return static_cast<double>(utf8_length(text)) * drawn_face(family, fonts_dir).mean_advance * pixels *
         (bold ? 1.04 : 1.0);
}

// The words of a cue's first line: its own, else the line's words timed evenly over the cue.
std::vector<CueWord> row_words(const Cue& cue, std::string_view line) {
  if (!cue.words.empty()) return cue.words;
  std::vector<std::string> texts;
  for (const auto& piece : split_words(line)) texts.emplace_back(piece);
  std::vector<CueWord> words;
  const double each = (cue.end - cue.start) / static_cast<double>(std::max<std::size_t>(1, texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i)
    words.push_back({texts[i], cue.start + static_cast<double>(i) * each, cue.start + static_cast<double>(i + 1) * each,
                     Json::object()});
  return words;
}

// Whether a word of the row has its own size, weight or font.
bool own_faces_in(const std::vector<CueWord>& words) {
  return std::ranges::any_of(words, [](const CueWord& word) {
    return word.style.contains("size") || word.style.contains("bold") || word.style.contains("font");
  });
}

// The first line drawn word by word: with `karaoke`, each word wipes from the cue colour to its
// highlight colour during its own time (ASS \kf, secondary to primary colour); without, each word
// in its own colour. A nonzero `blank_spacing` is added to each blank between words (\fsp), so
// the words stand as far apart as the renderer sets them (not in a row of words with faces of
// their own).
std::string word_row(const Cue& cue, const std::vector<CueWord>& words, const CueLook& look,
                     const std::string& base_face, int width, bool karaoke, const std::optional<std::string>& fonts_dir,
                     double blank_spacing) {
  const bool own_faces = own_faces_in(words);
  std::string text = karaoke ? "{\\2c" + ass_colour(look.color) + "&}" : "";
  const bool spaced = blank_spacing != 0 && !own_faces;
  // The blank between words, inside an override block: "} {" as it is, or spaced.
  const std::string blank = spaced ? "\\fsp" + tag_number(blank_spacing) + "} {\\fsp0" : "} {";
  long long done = 0;  // centiseconds from the cue's start already given to syllables
  for (std::size_t i = 0; i < words.size(); ++i) {
    const CueWord& word = words[i];
    const Json& s = word.style;
    std::string tags;
    if (own_faces) {
      const double size = number_or(s, "size", 0);
      const double pixels = size > 0 ? std::max(kCaptionMinimumPixels, std::round(size * width / 1080.0)) : look.pixels;
      tags += face_tags(nonempty_text_or(s, "font", look.font), pixels, flag_or(s, "bold", look.bold), fonts_dir);
    }
    const std::string own_colour = s.contains("color") && is_colour(s["color"]) ? s["color"].get<std::string>() : "";
    const bool marked =
        s.contains("highlight") && ((s["highlight"].is_boolean() && s["highlight"].get<bool>()) ||
                                    (s["highlight"].is_string() && !s["highlight"].get<std::string>().empty()));
    if (karaoke) {
      tags += "\\1c" + ass_colour(own_colour.empty() ? look.highlight_color : own_colour) + "&";
      const long long from = std::llround(std::max(0.0, word.start - cue.start) * 100);
      const long long to = std::llround(std::max(0.0, word.end - cue.start) * 100);
      const long long gap = std::max(0LL, from - done);
      const long long length = std::max(1LL, to - done - gap);
      done += gap + length;
      // The gap before a word is a syllable of its own (with the blank), so the wipe runs over
      // the word alone and exactly in its time.
      if (i == 0)
        text += "{\\k" + std::to_string(gap) + "\\kf" + std::to_string(length) + tags + "}";
      else
        text += "{\\k" + std::to_string(gap) + blank + "\\kf" + std::to_string(length) + tags + "}";
    } else {
      const std::string colour = !own_colour.empty() ? own_colour : marked ? look.highlight_color : look.color;
      text += (i == 0 ? "{" : spaced ? "{" + blank : " {") + tags + "\\1c" + ass_colour(colour) + "&}";
    }
    text += ass_text(word.text);
  }
  if (own_faces) text = "{" + face_tags(base_face, look.pixels, look.bold, fonts_dir) + "}" + text;
  return text;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t next = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, next - at);
    if (!trim_unicode(line).empty()) lines.push_back(std::move(line));
    at = next + 1;
  }
  return lines;
}

}  // namespace

std::string ass_document(const std::vector<Cue>& clip_cues, const CaptionStyle& style, int width, int height,
                         const std::string& display_mode) {
  const CaptionFont& face = drawn_face(style.font, style.fonts_dir);
  const double pixels = std::max(kCaptionMinimumPixels, std::round(style.size * width / 1080.0));
  const double outline = std::max(1.0, style.outline * width / 1080.0);
  std::string doc = "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) +
                    "\nPlayResY: " + std::to_string(height) +
                    "\nWrapStyle: 2\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
                    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
  const int margin = static_cast<int>(std::lround(style.safe_area * width));
  doc += "Style: Caption," + ass_text(style.font) + "," + tag_number(pixels * face.win_height) + "," +
         ass_colour(style.color) + "," + ass_colour(style.highlight_color) + "," +
         ass_colour(std::string(kOutlineColour)) + ",&H80000000," + (style.bold ? "-1" : "0") +
         ",0,0,0,100,100,0,0,1," + tag_number(outline / 2) + "," + tag_number(style.shadow * width / 1080.0) + ",5," +
         std::to_string(margin) + "," + std::to_string(margin) + ",0,1\n";
  doc += "\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  const std::string box_alpha = [] {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<int>(std::lround((1 - kBoxOpacity) * 255)));
    return std::string(text);
  }();
  for (const auto& cue : clip_cues) {
    const std::vector<std::string> lines = split_lines(shown_text(cue, display_mode));
    if (lines.empty()) continue;
    const CueLook look = cue_look(cue, style, width);
    const std::string times = ass_time(cue.start) + "," + ass_time(cue.end);
    const double k = look.pixels;
    const double x = width / 2.0;
    const double y = look.centre * height;
    const double line_height = kLineHeight * k;
    const double box_height = line_height * static_cast<double>(lines.size()) + kBoxPadding * k;
    const double box_width = kBoxWidth * width;
    doc += "Dialogue: 0," + times + ",Caption,,0,0,0,,{\\an5" + motion_tags(look, x, y, height, 1) +
           "\\p1\\bord0\\shad0\\1c&H000000&\\1a&H" + box_alpha + "&}m 0 0 l " + tag_number(box_width) + " 0 " +
           tag_number(box_width) + " " + tag_number(box_height) + " 0 " + tag_number(box_height) + "{\\p0}\n";

    const bool karaoke = cue.spoken && (style.highlight || look.animation == "type");
    const std::string line_tags = face_tags(look.font, k, look.bold, style.fonts_dir) + "\\bord" +
                                  tag_number(std::max(1.0, look.outline * width / 1080.0) / 2) + "\\shad" +
                                  tag_number(look.shadow * width / 1080.0) + "\\3c" +
                                  ass_colour(std::string(kOutlineColour)) + "&";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double line_y = y + (static_cast<double>(i) - static_cast<double>(lines.size() - 1) / 2) * line_height;
      const bool by_word = i == 0 && display_mode != "translation" &&
                           (!cue.words.empty() || (karaoke && split_words(lines[i]).size() > 1));
      std::string body;
      double width_wanted = 0;
      if (by_word) {
        const std::vector<CueWord> words = row_words(cue, lines[i]);
        // The renderer leaves kWordGap between words: the face's blank, when its width is known,
        // is spaced to that.
        const double gap = std::max(kWordGapPixels, kWordGap * k);
        const auto blank = measured_width(" ", look.font, k, look.bold, style.fonts_dir);
        body = word_row(cue, words, look, look.font, width, karaoke, style.fonts_dir, blank ? gap - *blank : 0);
        const double between = blank && own_faces_in(words) ? *blank : gap;  // what libass leaves
        for (const auto& word : words)
          width_wanted += estimated_width(word.text, look.font, k, look.bold, style.fonts_dir) + between;
        width_wanted -= between;
      } else {
        const std::string colour = i == 0 ? look.color : look.highlight_color;
        body = "{\\1c" + ass_colour(colour) + "&}" + ass_text(lines[i]);
        width_wanted = estimated_width(lines[i], look.font, k, look.bold, style.fonts_dir);
      }
      const double squeeze = width_wanted > kRowWidth * width ? kRowWidth * width / width_wanted : 1;
      doc += "Dialogue: 1," + times + ",Caption,,0,0,0,,{\\an5" + motion_tags(look, x, line_y, height, squeeze) +
             line_tags + "}" + body + "\n";
    }
  }
  return doc;
}

}  // namespace tarvoni::worker
