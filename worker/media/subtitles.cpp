#include "worker/media/subtitles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/utf8.hpp"
#include "worker/common/json_values.hpp"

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
    if (c == '\n') out += "\\N";
    else if (c == '{') out += "(";
    else if (c == '}') out += ")";
    else if (c == '\\') out += "/";
    else out.push_back(c);
  }
  return out;
}

int alignment_of(const std::string& position) {
  if (position == "top") return 8;
  if (position == "center" || position == "middle") return 5;
  return 2;
}

// Escapes a value for a filter option, then for the filter graph around it.
std::string graph_escape(const std::string& value) {
  std::string option;
  for (char c : value) {
    if (c == '\\' || c == ':' || c == '\'') option.push_back('\\');
    option.push_back(c);
  }
  std::string graph;
  for (char c : option) {
    if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';') graph.push_back('\\');
    graph.push_back(c);
  }
  return graph;
}

}  // namespace

std::vector<Cue> parse_cues(const Json& list) {
  std::vector<Cue> cues;
  if (!list.is_array()) return cues;
  int number = 0;
  for (const auto& entry : list) {
    ++number;
    if (!entry.is_object()) continue;
    const double start = number_or(entry, "start", -1);
    const double end = number_or(entry, "end", -1);
    const std::string text = nonempty_text_or(entry, "text", "");
    if (start < 0 || end <= start || trim_unicode(text).empty()) continue;
    Cue cue;
    cue.id = entry.contains("id") && entry["id"].is_string() ? entry["id"].get<std::string>()
             : entry.contains("id") && entry["id"].is_number() ? entry["id"].dump()
                                                               : std::to_string(number);
    cue.start = start;
    cue.end = end;
    cue.text = text;
    if (auto t = entry.find("translation"); t != entry.end() && t->is_string() && !t->get<std::string>().empty())
      cue.translation = t->get<std::string>();
    for (const char* key : {"font", "size", "color", "bold", "position", "position_y", "outline", "shadow"})
      if (entry.contains(key)) cue.style[key] = entry[key];
    cues.push_back(std::move(cue));
  }
  std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
  return cues;
}

CaptionStyle caption_style(const Json& options) {
  CaptionStyle style;
  style.font = nonempty_text_or(options, "subtitle_font", style.font);
  style.color = nonempty_text_or(options, "subtitle_color", style.color);
  style.highlight_color = nonempty_text_or(options, "subtitle_highlight_color", style.highlight_color);
  style.highlight = flag_or(options, "subtitle_highlight", style.highlight);
  const std::string position = nonempty_text_or(options, "subtitle_position", "smart");
  style.position = position == "top" || position == "center" ? position : "bottom";
  return style;
}

std::vector<Cue> cues_for_clip(const std::vector<Cue>& cues, double clip_start, double clip_end) {
  std::vector<Cue> placed;
  for (const auto& cue : cues) {
    const double start = std::max(cue.start, clip_start);
    const double end = std::min(cue.end, clip_end);
    if (end - start < 0.05) continue;
    Cue moved = cue;
    moved.start = start - clip_start;
    moved.end = end - clip_start;
    placed.push_back(std::move(moved));
  }
  return placed;
}

std::string shown_text(const Cue& cue, const std::string& display_mode) {
  if (display_mode == "translation" && cue.translation) return *cue.translation;
  if (display_mode == "bilingual" && cue.translation) return cue.text + "\n" + *cue.translation;
  return cue.text;
}

std::string ass_time(double seconds) {
  const long long centis = std::llround(std::max(0.0, seconds) * 100.0);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", centis / 360000, centis / 6000 % 60, centis / 100 % 60,
                centis % 100);
  return text;
}

std::string ass_document(const std::vector<Cue>& clip_cues, const CaptionStyle& style, int width, int height,
                         const std::string& display_mode) {
  const double scale = width / 1080.0;
  auto style_line = [&](const std::string& name, const std::string& font, double size, const std::string& colour,
                        bool bold, const std::string& position, double outline, double shadow) {
    const int margin_v = static_cast<int>(std::lround(style.safe_area * height));
    const int margin_h = static_cast<int>(std::lround(style.safe_area * width));
    return "Style: " + name + "," + font + "," + std::to_string(std::max(1L, std::lround(size * scale))) + "," +
           ass_colour(colour) + "," + ass_colour(style.highlight_color) + ",&H00000000,&H80000000," +
           (bold ? "-1" : "0") + ",0,0,0,100,100,0,0,1," + display_to_string(std::round(outline * scale * 10) / 10) + "," +
           display_to_string(std::round(shadow * scale * 10) / 10) + "," + std::to_string(alignment_of(position)) + "," +
           std::to_string(margin_h) + "," + std::to_string(margin_h) + "," + std::to_string(margin_v) + ",1\n";
  };
  std::string doc = "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) +
                    "\nPlayResY: " + std::to_string(height) +
                    "\nWrapStyle: 0\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
                    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
  doc += style_line("Caption", style.font, style.size, style.color, style.bold, style.position, style.outline, style.shadow);
  doc += "\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  for (const auto& cue : clip_cues) {
    std::string overrides;
    const Json& s = cue.style;
    if (s.contains("font") && s["font"].is_string()) overrides += "\\fn" + ass_text(s["font"].get<std::string>());
    if (s.contains("size") && s["size"].is_number())
      overrides += "\\fs" + std::to_string(std::max(1L, std::lround(s["size"].get<double>() * scale)));
    if (s.contains("color") && s["color"].is_string()) overrides += "\\c" + ass_colour(s["color"].get<std::string>()) + "&";
    if (s.contains("bold") && s["bold"].is_boolean()) overrides += s["bold"].get<bool>() ? "\\b1" : "\\b0";
    if (s.contains("position_y") && s["position_y"].is_number()) {
      const double y = std::clamp(s["position_y"].get<double>(), 0.08, 0.92) * height;
      overrides += "\\an5\\pos(" + std::to_string(width / 2) + "," + std::to_string(std::lround(y)) + ")";
    } else if (s.contains("position") && s["position"].is_string()) {
      overrides += "\\an" + std::to_string(alignment_of(s["position"].get<std::string>()));
    } else if (style.position_y) {
      overrides += "\\an5\\pos(" + std::to_string(width / 2) + "," + std::to_string(std::lround(*style.position_y * height)) + ")";
    }
    doc += "Dialogue: 0," + ass_time(cue.start) + "," + ass_time(cue.end) + ",Caption,,0,0,0,," +
           (overrides.empty() ? "" : "{" + overrides + "}") + ass_text(shown_text(cue, display_mode)) + "\n";
  }
  return doc;
}

std::string burn_in_filter(const std::string& ass_path, const std::string& fonts_dir) {
  std::string filter = "subtitles=filename=" + graph_escape(ass_path);
  if (!fonts_dir.empty()) filter += ":fontsdir=" + graph_escape(fonts_dir);
  return filter;
}

Json cue_json(const Cue& cue) {
  Json out = cue.style.is_object() ? cue.style : Json::object();
  out["id"] = cue.id;
  out["start"] = std::round(cue.start * 1000) / 1000;
  out["end"] = std::round(cue.end * 1000) / 1000;
  out["text"] = cue.text;
  if (cue.translation) out["translation"] = *cue.translation;
  return out;
}

}  // namespace tarvoni::worker
