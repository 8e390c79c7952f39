// Subtitle cues: which cues a clip shows, in clip time, and the ASS document libass draws as the
// editor's caption renderer draws its preview.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/atomic_file.hpp"
#include "worker/media/caption_look.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;

TEST(Subtitles, UsableCuesAreKeptInTimeOrderAndPlacedInTheClip) {
  const auto cues = parse_cues(Json::parse(R"([
    {"id":"b","start":12,"end":14,"text":"second","translation":"kedua"},
    {"id":"a","start":9.5,"end":11,"text":"first","color":"#FF0000"},
    {"id":"blank","start":1,"end":2,"text":"   "},
    {"id":"backwards","start":5,"end":4,"text":"x"},
    {"start":"3","end":4,"text":"x"},
    "not a cue",
    {"start":20,"end":21,"text":"numbered"}
  ])"));
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].id, "a");
  EXPECT_EQ(cues[0].style["color"], "#FF0000");
  EXPECT_EQ(cues[1].id, "b");
  EXPECT_EQ(cues[2].id, "7") << "a cue without id is named by its place in the list";

  // A clip from 10 s to 13 s: the first cue is cut at the clip's start, the second at its end.
  const auto placed = cues_for_clip(cues, 10, 13);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_DOUBLE_EQ(placed[0].start, 0);
  EXPECT_DOUBLE_EQ(placed[0].end, 1);
  EXPECT_DOUBLE_EQ(placed[1].start, 2);
  EXPECT_DOUBLE_EQ(placed[1].end, 3);
  EXPECT_TRUE(cues_for_clip(cues, 30, 40).empty());

  EXPECT_EQ(shown_text(cues[1], "source"), "second");
  EXPECT_EQ(shown_text(cues[1], "translation"), "kedua");
  EXPECT_EQ(shown_text(cues[1], "bilingual"), "second\nkedua");
  EXPECT_EQ(shown_text(cues[0], "translation"), "first") << "no translation: the source text";

  // Timed words move with their cue; a word outside the clip goes, one across its edge is cut.
  const auto worded = parse_cues(Json::parse(R"([{"id":"p","start":9,"end":12,"text":"a b c","animation":"pop",
    "words":[{"text":"a","start":9,"end":9.5},{"text":"b","start":9.8,"end":10.4,"color":"#FF0000"},
             {"text":"c","start":11,"end":11.5},{"text":"","start":11.6,"end":11.7},{"text":"d","start":5,"end":4}]}])"));
  ASSERT_EQ(worded.size(), 1u);
  ASSERT_EQ(worded[0].words.size(), 3u) << "blank or backwards words are left out";
  EXPECT_EQ(worded[0].style["animation"], "pop");
  const auto clip_words = cues_for_clip(worded, 10, 13)[0].words;
  ASSERT_EQ(clip_words.size(), 2u);
  EXPECT_DOUBLE_EQ(clip_words[0].start, 0);
  EXPECT_NEAR(clip_words[0].end, 0.4, 1e-9);
  EXPECT_EQ(clip_words[0].style["color"], "#FF0000");
  EXPECT_DOUBLE_EQ(clip_words[1].start, 1);
  // The clip's record keeps the cues and their words in source seconds.
  const auto recorded_words = cues_in_range(worded, 10, 13)[0].words;
  ASSERT_EQ(recorded_words.size(), 2u);
  EXPECT_DOUBLE_EQ(recorded_words[0].start, 10);
  EXPECT_DOUBLE_EQ(recorded_words[1].start, 11);
  const Json recorded = cue_json(worded[0]);
  ASSERT_EQ(recorded["words"].size(), 3u);
  EXPECT_EQ(recorded["words"][1], (Json{{"text", "b"}, {"start", 9.8}, {"end", 10.4}, {"color", "#FF0000"}}));
}

// The events of a document: layer 0 is a cue's box, layer 1 its lines.
struct Drawn {
  double box_x = 0, box_y = 0, box_width = 0, box_height = 0;
  std::vector<double> line_y;
  std::vector<std::string> lines;  // the text of each line event after its first override block
  std::vector<std::string> tags;   // the first override block of each line
};

std::vector<Drawn> drawn_cues(const std::string& doc) {
  std::vector<Drawn> out;
  std::istringstream in(doc);
  static const std::regex box(
      R"(^Dialogue: 0,.*\\(?:pos|move)\(([-\d.]+),([-\d.]+).*\}m 0 0 l ([\d.]+) 0 [\d.]+ ([\d.]+) )");
  static const std::regex line(R"(^Dialogue: 1,[^,]*,[^,]*,Caption,,0,0,0,,(\{[^}]*\})(.*)$)");
  static const std::regex place(R"(\\(?:pos|move)\([-\d.]+,([-\d.]+))");
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_search(text, m, box)) {
      out.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), {}, {}, {}});
    } else if (std::regex_search(text, m, line) && !out.empty()) {
      std::smatch p;
      const std::string tags = m[1];
      EXPECT_TRUE(std::regex_search(tags, p, place)) << text;
      out.back().line_y.push_back(std::stod(p[1]));
      out.back().tags.push_back(tags);
      out.back().lines.push_back(m[2]);
    }
  }
  return out;
}

Cue spoken_cue(const std::string& text, std::vector<CueWord> words = {}) {
  Cue cue;
  cue.id = "1";
  cue.start = 1;
  cue.end = 3;
  cue.text = text;
  cue.words = std::move(words);
  return cue;
}

TEST(Subtitles, TheCaptionIsTheRenderersBoxAndLinesAndSitsInsideTheAppsSafeArea) {
  struct Case {
    const char* position;
    const char* mode;
    double size;
    int width, height;
    double centre;  // of the height
    std::size_t lines;
  };
  const std::vector<Case> cases = {
      {"smart", "source", 66, 1080, 1920, 0.72, 1},      {"bottom", "bilingual", 66, 1080, 1920, 0.72, 2},
      {"bottom", "bilingual", 78, 720, 1280, 0.72, 2},   {"top", "source", 54, 1080, 1920, 0.14, 1},
      {"center", "translation", 66, 1080, 1080, 0.5, 1},
  };
  for (const auto& c : cases) {
    CaptionStyle style = caption_style(Json{{"subtitle_position", c.position}});
    style.size = c.size;
    Cue cue = spoken_cue("ini contoh");
    cue.translation = "this example";
    const auto drawn = drawn_cues(ass_document({cue}, style, c.width, c.height, c.mode));
    ASSERT_EQ(drawn.size(), 1u) << c.position;
    const Drawn& d = drawn[0];
    // The renderer's numbers: k = round(size x width / 1080), lines 1.35 k apart, a box of
    // 1.35 k per line + 0.7 k, 88 % of the width, centred on the caption's place.
    const double k = std::round(c.size * c.width / 1080.0);
    EXPECT_NEAR(d.box_x, c.width / 2.0, 0.1) << c.position;
    EXPECT_NEAR(d.box_y, c.centre * c.height, 0.1) << c.position;
    EXPECT_NEAR(d.box_width, 0.88 * c.width, 0.1);
    EXPECT_NEAR(d.box_height, 1.35 * k * static_cast<double>(c.lines) + 0.7 * k, 0.1) << c.position << c.mode;
    ASSERT_EQ(d.line_y.size(), c.lines);
    if (c.lines == 2) {
      EXPECT_NEAR(d.line_y[1] - d.line_y[0], 1.35 * k, 0.11);
    }
    if (std::string(c.position) == "bottom" || std::string(c.position) == "smart") {
      // The lower third, clear of the lowest fifth where the apps draw their description and buttons.
      EXPECT_LE(d.box_y + d.box_height / 2, 0.80 * c.height) << c.position << c.mode;
      EXPECT_GE(d.box_y - d.box_height / 2, 0.62 * c.height) << c.position << c.mode;
    }
  }
}

TEST(Subtitles, TheSpokenWordIsHighlightedInItsOwnTimeOnlyWhenAsked) {
  const std::vector<CueWord> words = {{"kita", 1.2, 1.5, Json::object()},
                                      {"mulai", 1.5, 2.0, Json::object()},
                                      {"sekarang", 2.4, 2.9, Json{{"color", "#FF0000"}}}};
  auto first_line = [&](bool highlight, const std::string& animation, const std::string& mode, bool spoken) {
    CaptionStyle style;
    style.highlight = highlight;
    style.animation = animation;
    Cue cue = spoken_cue("kita mulai sekarang", words);
    cue.translation = "we start now";
    cue.spoken = spoken;
    const auto drawn = drawn_cues(ass_document({cue}, style, 1080, 1920, mode));
    return drawn.empty() || drawn[0].lines.empty() ? std::string() : drawn[0].lines[0];
  };
  // Each word wipes (\kf) from the cue colour (secondary) to the highlight (primary) in its own
  // time: 0.2 s before the first word, 0.4 s of silence before the third; a word's own colour wins.
  EXPECT_EQ(first_line(true, "none", "source", true),
            "{\\2c&H00FFFFFF&}{\\k20\\kf30\\1c&H0057FFD9&}kita{\\k0} {\\kf50\\1c&H0057FFD9&}mulai{\\k40} "
            "{\\kf50\\1c&H000000FF&}sekarang");
  EXPECT_NE(first_line(false, "type", "bilingual", true).find("\\kf30"), std::string::npos)
      << "\"type\" always highlights";
  const std::string plain = first_line(false, "fade", "source", true);
  EXPECT_EQ(plain.find("\\k"), std::string::npos) << plain;
  EXPECT_NE(plain.find("{\\1c&H000000FF&}sekarang"), std::string::npos)
      << "without highlight, words keep their colours";
  EXPECT_EQ(first_line(true, "none", "translation", true).find("\\k"), std::string::npos)
      << "a translation has no word times";
  EXPECT_EQ(first_line(true, "none", "source", false).find("\\k"), std::string::npos) << "a title card is not spoken";

  // Without word times the words share the cue's time evenly, as in the preview.
  CaptionStyle style;
  const auto even = drawn_cues(ass_document({spoken_cue("satu dua")}, style, 1080, 1920));
  ASSERT_EQ(even.size(), 1u);
  EXPECT_NE(even[0].lines[0].find("{\\k0\\kf100\\1c&H0057FFD9&}satu{\\k0} {\\kf100"), std::string::npos)
      << even[0].lines[0];
}

TEST(Subtitles, EveryCaptionOptionReachesTheDocument) {
  struct Case {
    const char* name;
    Json options;                       // the settings' options
    Json member;                        // the cue's own style members
    std::vector<std::string> expected;  // in the first line's override block
  };
  const std::vector<Case> cases = {
      {"defaults",
       Json::object(),
       Json::object(),
       {"\\pos(540,1382.4)", "\\fnMontserrat\\fs103.1\\b700", "\\bord2.5", "\\3c&H00101010&"}},
      {"font", Json{{"subtitle_font", "Anton"}}, Json::object(), {"\\fnAnton\\fs114.4\\b700"}},
      // Older settings' default and other faces the program does not ship draw the default face,
      // which the editor shows for them too; a shipped face's name is read whatever its case.
      {"a face not shipped", Json{{"subtitle_font", "Arial"}}, Json::object(), {"\\fnMontserrat\\fs103.1\\b700"}},
      {"a shipped face in lower case",
       Json{{"subtitle_font", "bebas neue"}},
       Json::object(),
       {"\\fnBebas Neue\\fs85.8"}},
      {"cue font and size",
       Json::object(),
       Json{{"font", "Bebas Neue"}, {"size", 90}},
       {"\\fnBebas Neue\\fs117\\b700"}},
      {"not bold", Json::object(), Json{{"bold", false}}, {"\\b600"}},
      {"top", Json{{"subtitle_position", "top"}}, Json::object(), {"\\pos(540,268.8)"}},
      {"centre", Json{{"subtitle_position", "center"}}, Json::object(), {"\\pos(540,960)"}},
      {"middle, as the settings page names the centre",
       Json{{"subtitle_position", "middle"}},
       Json::object(),
       {"\\pos(540,960)"}},
      {"dragged", Json::object(), Json{{"position_y", 0.3}}, {"\\pos(540,576)"}},
      {"dragged too low", Json::object(), Json{{"position_y", 0.99}}, {"\\pos(540,1766.4)"}},
      {"outline and shadow", Json::object(), Json{{"outline", 8}, {"shadow", 2}}, {"\\bord4\\shad2"}},
      {"pop", Json::object(), Json{{"animation", "pop"}}, {"\\fscx80\\fscy80\\t(0,140,0.35,\\fscx100\\fscy100)"}},
      {"zoom", Json::object(), Json{{"animation", "zoom"}}, {"\\fscx70\\fscy70\\t(0,180,0.35,\\fscx100\\fscy100)"}},
      {"fade", Json::object(), Json{{"animation", "fade"}}, {"\\fad(180,0)"}},
      {"rise", Json::object(), Json{{"animation", "rise"}}, {"\\move(540,1662.4,540,1382.4,0,220)"}},
  };
  for (const auto& c : cases) {
    Cue cue = spoken_cue("halo");
    cue.style = c.member;
    const auto drawn = drawn_cues(ass_document({cue}, caption_style(c.options), 1080, 1920));
    ASSERT_EQ(drawn.size(), 1u) << c.name;
    for (const auto& piece : c.expected)
      EXPECT_NE(drawn[0].tags[0].find(piece), std::string::npos) << c.name << ": " << drawn[0].tags[0];
  }
  // A caption font without its file in the fonts folder is drawn by libass's fallback face, so it
  // is sized by that face's height.
  CaptionStyle without_fonts;
  without_fonts.fonts_dir = std::string(TARVONI_SOURCE_DIR) + "/tests/worker";
  EXPECT_NE(drawn_cues(ass_document({spoken_cue("halo")}, without_fonts, 1080, 1920))[0].tags[0].find(
                "\\fnMontserrat\\fs76.8"),
            std::string::npos);
  CaptionStyle with_fonts;
  with_fonts.fonts_dir = std::string(TARVONI_SOURCE_DIR) + "/tests/fixtures/captions";
  EXPECT_NE(
      drawn_cues(ass_document({spoken_cue("halo")}, with_fonts, 1080, 1920))[0].tags[0].find("\\fnMontserrat\\fs103.1"),
      std::string::npos);

  // Colours: the text, the highlight of the settings, and a cue's own highlight colour.
  const Json colours{{"subtitle_color", "#12AB34"}, {"subtitle_highlight_color", "#0000FF"}};
  auto line = [&](const Json& member, const std::string& mode) {
    Cue cue = spoken_cue("halo semua");
    cue.style = member;
    cue.translation = "hello all";
    return drawn_cues(ass_document({cue}, caption_style(colours), 1080, 1920, mode))[0].lines;
  };
  EXPECT_TRUE(line(Json::object(), "bilingual")[0].starts_with("{\\2c&H0034AB12&}{\\k0\\kf100\\1c&H00FF0000&}halo"));
  EXPECT_EQ(line(Json::object(), "bilingual")[1], "{\\1c&H00FF0000&}hello all")
      << "the second line in the highlight colour";
  EXPECT_NE(line(Json{{"highlight", "#00FF00"}}, "source")[0].find("\\1c&H0000FF00&"), std::string::npos);
  // A row wider than 82 % of the width is squeezed, as the renderer squeezes it, never wrapped.
  Cue wide = spoken_cue("ini adalah kalimat yang sangat panjang sekali untuk satu baris saja");
  const auto squeezed = drawn_cues(ass_document({wide}, CaptionStyle{}, 1080, 1920));
  EXPECT_NE(squeezed[0].tags[0].find("\\fscx"), std::string::npos) << squeezed[0].tags[0];
  EXPECT_EQ(drawn_cues(ass_document({spoken_cue("pendek")}, CaptionStyle{}, 1080, 1920))[0].tags[0].find("\\fscx"),
            std::string::npos);
}

TEST(Subtitles, TextCannotStartOverrideCodesAndTimesAreAssTimes) {
  Cue cue = spoken_cue("Halo {\\fs200} semua");
  cue.spoken = false;
  const auto drawn = drawn_cues(ass_document({cue}, CaptionStyle{}, 540, 960));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].lines[0], "{\\1c&H00FFFFFF&}Halo (/fs200) semua");
  EXPECT_EQ(ass_time(59.999), "0:01:00.00");
  EXPECT_EQ(ass_time(3661.994), "1:01:01.99");
}

// The page's caption renderer and the render share their numbers: the caption fonts in order,
// the caption places, the colours, and the presets, which reach the render as cue members.
TEST(Subtitles, TheRenderUsesTheCaptionRenderersFontsPlacesAndPresets) {
  const fs::path subtitle_tool = fs::path(TARVONI_SOURCE_DIR) / "web" / "editor" / "tools" / "subtitle";
  const std::string cues_ts = platform::read_file(subtitle_tool / "cues.ts").value_or("");
  // The list of shipped faces is the page's common one, which the settings read as well.
  const std::string fonts_ts =
      platform::read_file(fs::path(TARVONI_SOURCE_DIR) / "web" / "common" / "captionFonts.ts").value_or("");
  const std::string renderer_ts = platform::read_file(subtitle_tool / "captionRenderer.ts").value_or("");
  ASSERT_FALSE(cues_ts.empty());
  ASSERT_FALSE(renderer_ts.empty());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(fonts_ts, m, std::regex(R"(CAPTION_FONTS = \[([^\]]*)\])")));
  std::vector<std::string> fonts;
  const std::string font_list = m[1];
  const std::regex quoted("\"([^\"]+)\"");
  for (std::sregex_iterator it(font_list.begin(), font_list.end(), quoted), end; it != end; ++it)
    fonts.push_back((*it)[1]);
  std::vector<std::string> ours;
  for (const auto& font : kCaptionFonts) ours.emplace_back(font.family);
  EXPECT_EQ(fonts, ours);
  EXPECT_NE(fonts_ts.find("DEFAULT_CAPTION_FONT = \"" + std::string(kDefaultCaptionFont) + "\""), std::string::npos);
  ASSERT_TRUE(std::regex_search(
      cues_ts, m, std::regex(R"(CAPTION_PLACES = \{ top: ([\d.]+), center: ([\d.]+), bottom: ([\d.]+) \})")));
  EXPECT_DOUBLE_EQ(std::stod(m[1]), kCaptionTop);
  EXPECT_DOUBLE_EQ(std::stod(m[2]), kCaptionMiddle);
  EXPECT_DOUBLE_EQ(std::stod(m[3]), kCaptionBottom);
  EXPECT_NE(renderer_ts.find("HIGHLIGHT_COLOUR = \"" + std::string(kHighlightColour) + "\""), std::string::npos);
  EXPECT_NE(renderer_ts.find("OUTLINE_COLOUR = \"" + std::string(kOutlineColour) + "\""), std::string::npos);
  EXPECT_NE(renderer_ts.find("DEFAULT_SIZE = " + display_to_string(kCaptionSize) + ";"), std::string::npos);
  EXPECT_NE(renderer_ts.find("DEFAULT_OUTLINE = " + display_to_string(kCaptionOutline) + ";"), std::string::npos);
  EXPECT_NE(renderer_ts.find("const lineHeight = " + display_to_string(kLineHeight) + " * k;"), std::string::npos);
  EXPECT_NE(renderer_ts.find("lineHeight * lines.length + " + display_to_string(kBoxPadding) + " * k"),
            std::string::npos);
  EXPECT_NE(renderer_ts.find("fillRect(" + display_to_string(kBoxLeft) + " * width, y - boxHeight / 2, " +
                             display_to_string(kBoxWidth) + " * width, boxHeight)"),
            std::string::npos);
  EXPECT_NE(renderer_ts.find("rgba(0, 0, 0, " + display_to_string(kBoxOpacity) + ")"), std::string::npos);
  EXPECT_NE(renderer_ts.find("maxWidth = " + display_to_string(kRowWidth) + " * width"), std::string::npos);

  // Each preset, applied to a cue as the page applies it, is drawn with its values.
  const std::regex preset(
      R"x(\{ name: "(\w+)", style: \{ color: "(#[0-9A-Fa-f]{6})", size: (\d+), bold: (true|false), outline: (\d+), shadow: (\d+), max_lines: (\d+), animation: "(\w+)" \} \})x");
  int presets = 0;
  for (std::sregex_iterator it(cues_ts.begin(), cues_ts.end(), preset), end; it != end; ++it, ++presets) {
    const std::smatch& p = *it;
    Cue cue = spoken_cue("halo semua");
    cue.style = Json{{"color", p[2].str()},        {"size", std::stod(p[3])},   {"bold", p[4] == "true"},
                     {"outline", std::stod(p[5])}, {"shadow", std::stod(p[6])}, {"max_lines", std::stoi(p[7])},
                     {"animation", p[8].str()}};
    const auto drawn = drawn_cues(ass_document(parse_cues(Json::array({cue_json(cue)})), CaptionStyle{}, 1080, 1920));
    ASSERT_EQ(drawn.size(), 1u) << p[1];
    const std::string& tags = drawn[0].tags[0];
    const double k = std::stod(p[3]);
    EXPECT_NE(tags.find("\\fs" + display_to_string(std::round(k * caption_font("Montserrat").win_height * 10) / 10)),
              std::string::npos)
        << p[1] << tags;
    EXPECT_NE(tags.find(p[4] == "true" ? "\\b700" : "\\b600"), std::string::npos) << p[1];
    EXPECT_NE(tags.find("\\bord" + display_to_string(std::stod(p[5]) / 2)), std::string::npos) << p[1] << tags;
    EXPECT_NE(drawn[0].lines[0].find("\\2c" + std::string(p[2] == "#FFFFFF" ? "&H00FFFFFF&" : "&H0047E0FD&")),
              std::string::npos)
        << p[1] << drawn[0].lines[0];
    if (p[8] == "fade") {
      EXPECT_NE(tags.find("\\fad(180,0)"), std::string::npos) << p[1];
    }
    if (p[8] == "pop") {
      EXPECT_NE(tags.find("\\t(0,140,"), std::string::npos) << p[1];
    }
    if (p[8] == "none") {
      EXPECT_EQ(tags.find("\\t("), std::string::npos) << p[1];
    }
  }
  EXPECT_EQ(presets, 3);
}

TEST(Subtitles, TheBurnInFilterEscapesThePathForTheFilterGraph) {
  EXPECT_EQ(burn_in_filter("/tmp/a b/c.ass", ""), "subtitles=filename=/tmp/a b/c.ass");
  EXPECT_EQ(burn_in_filter("/tmp/it's:[x],y.ass", "/f"),
            "subtitles=filename=/tmp/it\\\\\\'s\\\\:\\[x\\]\\,y.ass:fontsdir=/f");
}

}  // namespace
}  // namespace tarvoni::worker
