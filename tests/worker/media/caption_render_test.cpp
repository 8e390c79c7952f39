// Captions burned in by ffmpeg's libass filter, measured on the frame: the caption's box where the
// editor's caption renderer draws it, its text inside the box in the caption font, and the words
// already spoken in the highlight colour while the ones to come are still white.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "contract/job_options.hpp"
#include "worker/media/caption_look.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr int kGrey = 128;  // the picture under the caption

// The caption fonts the build makes from the page's font files, as the program ships them.
fs::path fonts_folder() { return fs::path(TARVONI_BUILD_DIR) / "fonts"; }

Cue sample_cue() {
  Cue cue;
  cue.id = "sample";
  cue.start = 0;
  cue.end = 2;
  cue.text = "Halo semua ini contoh";
  cue.words = {{"Halo", 0, 0.4, Json::object()},
               {"semua", 0.4, 0.8, Json::object()},
               {"ini", 0.8, 1.1, Json::object()},
               {"contoh", 1.1, 2, Json::object()}};
  return cue;
}

// The frame at `seconds` of a plain picture of width x height with the document burned in, with
// the fonts of `fonts`, as BGR.
cv::Mat burned_frame(const TempDir& dir, const std::string& name, const std::string& document, double seconds,
                     const fs::path& fonts = fonts_folder(), int width = kWidth, int height = kHeight,
                     const std::string& colour = "0x808080") {
  const fs::path ass = dir.path() / (name + ".ass");
  const fs::path png = dir.path() / (name + ".png");
  if (!platform::write_file_atomic(ass, document)) return {};
  platform::ProcessOptions options;
  options.argv = {
      "ffmpeg",    "-hide_banner",
      "-nostdin",  "-v",
      "error",     "-y",
      "-f",        "lavfi",
      "-i",        "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height) + ":d=3:r=10",
      "-vf",       burn_in_filter(ass.string(), fonts.string()),
      "-ss",       display_to_string(seconds),
      "-frames:v", "1",
      png.string()};
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) return {};
  // TARVONI_KEEP_PICTURES=<folder> keeps the frames to look at.
  if (const char* keep = std::getenv("TARVONI_KEEP_PICTURES"); keep && *keep) {
    std::error_code ignored;
    fs::copy_file(png, fs::path(keep) / ("caption-" + name + ".png"), fs::copy_options::overwrite_existing, ignored);
  }
  return cv::imread(png.string(), cv::IMREAD_COLOR);
}

bool darkened(const cv::Vec3b& pixel) { return pixel[0] < 60 && pixel[1] < 60 && pixel[2] < 60; }
bool white(const cv::Vec3b& pixel) { return pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200; }
// "#D9FF57": strong green and red, little blue.
bool highlighted(const cv::Vec3b& pixel) { return pixel[1] > 200 && pixel[2] > 170 && pixel[0] < 140; }

struct Box {
  int top = -1, bottom = -1, left = -1, right = -1;
};

// The dark box, found along a column near its left end (clear of the text) and a row near its top.
Box find_box(const cv::Mat& frame) {
  Box box;
  const int column = kWidth / 10;
  for (int y = 0; y < frame.rows; ++y)
    if (darkened(frame.at<cv::Vec3b>(y, column))) {
      if (box.top < 0) box.top = y;
      box.bottom = y;
    }
  if (box.top < 0) return box;
  const int row = box.top + 2;
  for (int x = 0; x < frame.cols; ++x)
    if (darkened(frame.at<cv::Vec3b>(row, x))) {
      if (box.left < 0) box.left = x;
      box.right = x;
    }
  return box;
}

TEST(CaptionRender, TheBurnedCaptionIsWhereTheRendererDrawsItWithTheSpokenWordsHighlighted) {
  TempDir dir;
  ASSERT_TRUE(fs::exists(fonts_folder() / "montserrat-700.ttf")) << "the build makes the caption fonts";
  CaptionStyle style = caption_style(Json{{"subtitle_position", "smart"}});
  style.fonts_dir = fonts_folder().string();
  const cv::Mat frame = burned_frame(dir, "highlight", ass_document({sample_cue()}, style, kWidth, kHeight), 1.5);
  ASSERT_FALSE(frame.empty());

  // The renderer's box: k = 33 px at 540 wide, 1.35 k + 0.7 k tall, 88 % of the width, centred at
  // 72 % of the height.
  const double k = std::round(kCaptionSize * kWidth / 1080.0);
  const double centre = kCaptionBottom * kHeight;
  const double height = kLineHeight * k + kBoxPadding * k;
  const Box box = find_box(frame);
  const double slack = 0.01 * kHeight;  // within 1 % of the frame
  EXPECT_NEAR(box.top, centre - height / 2, slack);
  EXPECT_NEAR(box.bottom, centre + height / 2, slack);
  EXPECT_NEAR(box.left, kBoxLeft * kWidth, 0.01 * kWidth);
  EXPECT_NEAR(box.right, (kBoxLeft + kBoxWidth) * kWidth, 0.01 * kWidth);
  EXPECT_LT(box.bottom, 0.8 * kHeight) << "clear of the lowest fifth";
  // The box is black at 72 %: grey 128 becomes about 36.
  EXPECT_NEAR(frame.at<cv::Vec3b>(box.top + 2, kWidth / 10)[1], kGrey * (1 - kBoxOpacity), 6);

  // The text: inside the box, about as tall as the caption font's capitals at k (0.7 k) with
  // their outline, its middle on the box's middle, narrower than the row.
  int text_top = kHeight, text_bottom = -1, text_left = kWidth, text_right = -1, lit = 0, plain = 0;
  int lit_right = -1, plain_left = kWidth;
  for (int y = box.top; y <= box.bottom; ++y)
    for (int x = box.left; x <= box.right; ++x) {
      const cv::Vec3b pixel = frame.at<cv::Vec3b>(y, x);
      const bool is_lit = highlighted(pixel);
      const bool is_plain = white(pixel);
      if (!is_lit && !is_plain) continue;
      text_top = std::min(text_top, y);
      text_bottom = std::max(text_bottom, y);
      text_left = std::min(text_left, x);
      text_right = std::max(text_right, x);
      if (is_lit) {
        ++lit;
        lit_right = std::max(lit_right, x);
      } else {
        ++plain;
        plain_left = std::min(plain_left, x);
      }
    }
  ASSERT_GE(text_bottom, 0) << "no text in the box";
  EXPECT_NEAR((text_top + text_bottom) / 2.0, centre, 0.012 * kHeight);
  EXPECT_GT(text_bottom - text_top, 0.6 * k);
  EXPECT_LT(text_bottom - text_top, 1.2 * k);
  EXPECT_LT(text_right - text_left, kRowWidth * kWidth);
  EXPECT_NEAR((text_left + text_right) / 2.0, kWidth / 2.0, 0.02 * kWidth);
  // At 1.5 s "Halo semua ini" are spoken and "contoh" is half wiped: highlight on the left,
  // white only on the right.
  EXPECT_GT(lit, 200);
  EXPECT_GT(plain, 50);
  // The wipe's edge: highlight up to it, white after it, inside the last word.
  EXPECT_NEAR(plain_left, lit_right, 4);
  EXPECT_GT(lit_right, text_left + 0.6 * (text_right - text_left));
  EXPECT_LT(lit_right, text_right - 0.05 * (text_right - text_left));

  // With "Sorot kata aktif" off every word stays in the text colour.
  style.highlight = false;
  const cv::Mat calm = burned_frame(dir, "plain", ass_document({sample_cue()}, style, kWidth, kHeight), 1.5);
  ASSERT_FALSE(calm.empty());
  int calm_lit = 0, calm_plain = 0;
  for (int y = box.top; y <= box.bottom; ++y)
    for (int x = box.left; x <= box.right; ++x) {
      calm_lit += highlighted(calm.at<cv::Vec3b>(y, x));
      calm_plain += white(calm.at<cv::Vec3b>(y, x));
    }
  EXPECT_EQ(calm_lit, 0);
  EXPECT_GT(calm_plain, lit + plain - 100);

  // Above and below the caption the picture is untouched.
  EXPECT_EQ(frame.at<cv::Vec3b>(kHeight / 2, kWidth / 2)[1], kGrey);
  EXPECT_EQ(frame.at<cv::Vec3b>(kHeight - 20, kWidth / 2)[1], kGrey);
}

// The editor's caption renderer's picture of each style preset, drawn by the page
// ("index.html?caption-preview") and stored by the end-to-end test tests/e2e/caption-renderer:
// the sample cue in both languages at 1.3 s, 360 x 640. The render draws the same cue with the
// same preset, and the caption's letters (the fill, brighter than anything under the 72 % black
// box) are compared: each line's width, and the share of letter pixels of either picture with no
// letter pixel of the other within a pixel. Two rasterisers never agree pixel for pixel; the
// fallback face (DejaVu) misses both bounds.
constexpr int kSheetWidth = 360;
constexpr int kSheetHeight = 640;
constexpr double kPictureTime = 1.3;

struct Preset {
  std::string name;
  Json style;  // the preset's members, as web/editor/tools/subtitle/cues.ts applies them to a cue
};

const std::vector<Preset>& presets() {
  static const std::vector<Preset> list = {
      {"clean", Json{{"color", "#FFFFFF"},
                     {"size", 66},
                     {"bold", true},
                     {"outline", 5},
                     {"shadow", 1},
                     {"max_lines", 2},
                     {"animation", "fade"}}},
      {"punch", Json{{"color", "#FDE047"},
                     {"size", 78},
                     {"bold", true},
                     {"outline", 6},
                     {"shadow", 2},
                     {"max_lines", 2},
                     {"animation", "pop"}}},
      {"minimal", Json{{"color", "#FFFFFF"},
                       {"size", 54},
                       {"bold", false},
                       {"outline", 2},
                       {"shadow", 0},
                       {"max_lines", 1},
                       {"animation", "none"}}},
  };
  return list;
}

// A cue of the first two seconds in both languages, with its own style members.
Cue bilingual_cue(std::string text, std::string translation, Json style) {
  Cue cue;
  cue.id = "sample";
  cue.start = 0;
  cue.end = 2;
  cue.text = std::move(text);
  cue.translation = std::move(translation);
  cue.style = std::move(style);
  return cue;
}

// The page's sample cue (web/editor/tools/subtitle/CaptionPresetSheet.tsx) with a preset's members.
Cue sheet_cue(const Json& style) {
  Cue cue = bilingual_cue("Halo semua, ini contoh subtitle", "Hello everyone, sample caption", style);
  cue.words = {{"Halo", 0, 0.4, Json::object()},
               {"semua,", 0.4, 0.8, Json::object()},
               {"ini", 0.8, 1.1, Json::object()},
               {"contoh", 1.1, 1.5, Json{{"highlight", "true"}}},
               {"subtitle", 1.5, 2, Json::object()}};
  return cue;
}

struct Letters {
  cv::Mat mask;  // 255 where a letter's fill is, inside the caption's box
  std::vector<int> line_widths;
};

// The letter pixels inside the box of a two-line caption of font size k, and each line's width.
Letters letters(const cv::Mat& picture, double k) {
  const double centre = kCaptionBottom * picture.rows;
  const double line_height = kLineHeight * k;
  const double box_height = 2 * line_height + kBoxPadding * k;
  Letters out;
  out.mask = cv::Mat::zeros(picture.size(), CV_8U);
  const int top = static_cast<int>(std::ceil(centre - box_height / 2)) + 1;
  const int bottom = static_cast<int>(std::floor(centre + box_height / 2)) - 1;
  const int left = static_cast<int>(std::ceil(kBoxLeft * picture.cols)) + 1;
  const int right = static_cast<int>(std::floor((kBoxLeft + kBoxWidth) * picture.cols)) - 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const cv::Vec3b pixel = picture.at<cv::Vec3b>(y, x);
      if (std::max({pixel[0], pixel[1], pixel[2]}) >= 128) out.mask.at<std::uint8_t>(y, x) = 255;
    }
  for (int line = 0; line < 2; ++line) {
    const double middle = centre + (line - 0.5) * line_height;
    int first = picture.cols, last = -1;
    for (int y = static_cast<int>(middle - line_height / 2); y < static_cast<int>(middle + line_height / 2); ++y)
      for (int x = 0; x < picture.cols; ++x)
        if (out.mask.at<std::uint8_t>(y, x)) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    out.line_widths.push_back(last < 0 ? 0 : last - first + 1);
  }
  return out;
}

// The share of letter pixels, of both pictures together, with no letter pixel of the other
// picture within one pixel.
double unmatched_share(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat near_a, near_b, lone_a, lone_b;
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
  cv::dilate(a, near_a, square);
  cv::dilate(b, near_b, square);
  cv::bitwise_and(a, ~near_b, lone_a);
  cv::bitwise_and(b, ~near_a, lone_b);
  const double letters = cv::countNonZero(a) + cv::countNonZero(b);
  return letters == 0 ? 1 : (cv::countNonZero(lone_a) + cv::countNonZero(lone_b)) / letters;
}

struct Likeness {
  double worst_width = 0;  // the larger relative difference of a line's width
  double unmatched = 1;
};

Likeness likeness(const cv::Mat& page, const cv::Mat& burned, double k) {
  const Letters drawn = letters(page, k);
  const Letters ours = letters(burned, k);
  Likeness result;
  for (std::size_t line = 0; line < 2; ++line)
    result.worst_width = std::max(result.worst_width, std::abs(ours.line_widths[line] - drawn.line_widths[line]) /
                                                          static_cast<double>(std::max(1, drawn.line_widths[line])));
  result.unmatched = unmatched_share(drawn.mask, ours.mask);
  return result;
}

TEST(CaptionRender, EachPresetBurnsInAsTheCaptionRendererDrawsItInTheShippedFonts) {
  const fs::path built_fonts = fonts_folder();
  TempDir dir;
  const fs::path no_fonts = dir.path() / "no-fonts";
  fs::create_directories(no_fonts);
  constexpr double kMostWidthDifference = 0.03;
  constexpr double kMostUnmatched = 0.08;
  for (const auto& preset : presets()) {
    const cv::Mat page = cv::imread(
        (fs::path(TARVONI_SOURCE_DIR) / "tests" / "e2e" / "pictures" / ("caption-" + preset.name + ".png")).string(),
        cv::IMREAD_COLOR);
    ASSERT_EQ(page.cols, kSheetWidth) << preset.name;
    ASSERT_EQ(page.rows, kSheetHeight) << preset.name;
    const double k = std::round(preset.style["size"].get<double>() * kSheetWidth / 1080.0);
    auto burn = [&](const fs::path& fonts, const std::string& name) {
      CaptionStyle style;
      style.fonts_dir = fonts.string();
      return burned_frame(dir, name,
                          ass_document({sheet_cue(preset.style)}, style, kSheetWidth, kSheetHeight, "bilingual"),
                          kPictureTime, fonts, kSheetWidth, kSheetHeight, "black");
    };
    const cv::Mat shipped = burn(built_fonts, preset.name);
    const cv::Mat fallback = burn(no_fonts, preset.name + "-fallback");
    ASSERT_FALSE(shipped.empty() || fallback.empty()) << preset.name;
    const Likeness ours = likeness(page, shipped, k);
    const Likeness other = likeness(page, fallback, k);
    std::printf(
        "# %s: line widths within %.1f %%, %.1f %% of letter pixels unmatched (fallback face: %.1f %%, %.1f %%)\n",
        preset.name.c_str(), ours.worst_width * 100, ours.unmatched * 100, other.worst_width * 100,
        other.unmatched * 100);
    EXPECT_LE(ours.worst_width, kMostWidthDifference) << preset.name;
    EXPECT_LE(ours.unmatched, kMostUnmatched) << preset.name;
    EXPECT_TRUE(other.worst_width > kMostWidthDifference || other.unmatched > kMostUnmatched)
        << preset.name << ": the measure cannot tell the fallback face from the caption font";
  }
}

// The options a job gets when the dashboard's settings are left as they come.
Json default_job_options() {
  Json options = Json::object();
  for (const auto& field : contract::job_options())
    if (field.default_json != "null") options[std::string(field.name)] = parse_json(field.default_json).value();
  return options;
}

// A default job's caption, as the worker burns it from the job's options, against the editor's
// picture of the same clip's cue (in both languages, as the stored picture has it). The cue carries
// no style of its own, and the renderer draws such a cue bold in the default face at the default
// size and place: the Clean preset's stored picture (its fade is over by then). An older default
// face, "Arial", which the program does not ship, would burn in the fallback face: it is drawn in
// the default one.
TEST(CaptionRender, ADefaultJobsCaptionBurnsInTheLettersTheEditorDraws) {
  const cv::Mat page = cv::imread(
      (fs::path(TARVONI_SOURCE_DIR) / "tests" / "e2e" / "pictures" / "caption-clean.png").string(), cv::IMREAD_COLOR);
  ASSERT_EQ(page.cols, kSheetWidth);
  ASSERT_EQ(page.rows, kSheetHeight);
  const double k = std::round(kCaptionSize * kSheetWidth / 1080.0);
  TempDir dir;
  struct Case {
    const char* name;
    Json options;
  };
  Json older = default_job_options();
  older["subtitle_font"] = "Arial";
  for (const Case& c : {Case{"defaults", default_job_options()}, Case{"older default face", older}}) {
    SCOPED_TRACE(c.name);
    CaptionStyle style = caption_style(c.options);
    style.fonts_dir = fonts_folder().string();
    const cv::Mat burned =
        burned_frame(dir, std::string("default-") + (c.name[0] == 'd' ? "job" : "older"),
                     ass_document({sheet_cue(Json::object())}, style, kSheetWidth, kSheetHeight, "bilingual"),
                     kPictureTime, fonts_folder(), kSheetWidth, kSheetHeight, "black");
    ASSERT_FALSE(burned.empty());
    const Likeness ours = likeness(page, burned, k);
    std::printf("# %s: line widths within %.1f %%, %.1f %% of letter pixels unmatched\n", c.name,
                ours.worst_width * 100, ours.unmatched * 100);
    EXPECT_LE(ours.worst_width, 0.03);
    EXPECT_LE(ours.unmatched, 0.08);
  }
}

// A long row (three long words: a phrase may hold them) and a long translation under it stay
// inside the caption's box in every caption font: across, inside the row's 82 % of the width (the
// render squeezes what is wider, as the renderer does, by the width the face really draws); up
// and down, inside the box, clear of the lowest fifth.
TEST(CaptionRender, ALongRowStaysInsideTheBoxInEveryCaptionFont) {
  const fs::path built_fonts = fonts_folder();
  TempDir dir;
  for (const auto& font : kCaptionFonts) {
    for (const bool bold : {true, false}) {
      const Cue cue =
          bilingual_cue("Pertanggungjawaban Mahkamah Konstitusi", "ACCOUNTABILITY OF THE CONSTITUTIONAL COURT",
                        Json{{"font", font.family}, {"bold", bold}});
      CaptionStyle style;
      style.fonts_dir = built_fonts.string();
      const std::string name = std::string(font.family) + (bold ? "-bold" : "");
      const cv::Mat frame = burned_frame(dir, name, ass_document({cue}, style, kWidth, kHeight, "bilingual"), 1,
                                         built_fonts, kWidth, kHeight, "black");
      ASSERT_FALSE(frame.empty()) << name;
      int left = kWidth, right = -1, top = kHeight, bottom = -1;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const cv::Vec3b pixel = frame.at<cv::Vec3b>(y, x);
          if (std::max({pixel[0], pixel[1], pixel[2]}) < 128) continue;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      ASSERT_GE(right, 0) << name;
      std::printf("# %s: letters from %.1f %% to %.1f %% of the width\n", name.c_str(), 100.0 * left / kWidth,
                  100.0 * (right + 1) / kWidth);
      // Two lines in the box about the caption's place, inside the lower third's safe area.
      const double k = std::round(kCaptionSize * kWidth / 1080.0);
      const double box_height = 2 * kLineHeight * k + kBoxPadding * k;
      EXPECT_GE(top, kCaptionBottom * kHeight - box_height / 2) << name;
      EXPECT_LE(bottom, kCaptionBottom * kHeight + box_height / 2) << name;
      EXPECT_LT(bottom, 0.8 * kHeight) << name;
      const double slack = 0.01 * kWidth;
      EXPECT_GE(left, (1 - kRowWidth) / 2 * kWidth - slack) << name;
      EXPECT_LE(right + 1, (1 + kRowWidth) / 2 * kWidth + slack) << name;
    }
  }
}

}  // namespace
}  // namespace tarvoni::worker
