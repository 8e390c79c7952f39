// Captions burned in by ffmpeg's libass filter, measured on the frame: the caption's box where the
// editor's caption renderer draws it, its text inside the box in the caption font, and the words
// already spoken in the highlight colour while the ones to come are still white.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "worker/media/caption_look.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr int kGrey = 128;  // the picture under the caption

// The caption font as static faces (Montserrat at the renderer's weights 600 and 700).
fs::path fonts_folder() { return fs::path(TARVONI_SOURCE_DIR) / "tests" / "fixtures" / "captions"; }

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

// The frame at `seconds` of a grey picture with the document burned in, as BGR.
cv::Mat burned_frame(const TempDir& dir, const std::string& name, const std::string& document, double seconds) {
  const fs::path ass = dir.path() / (name + ".ass");
  const fs::path png = dir.path() / (name + ".png");
  if (!platform::write_file_atomic(ass, document)) return {};
  platform::ProcessOptions options;
  options.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "color=c=0x808080:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":d=3:r=25", "-vf",
                  burn_in_filter(ass.string(), fonts_folder().string()), "-ss", display_to_string(seconds), "-frames:v",
                  "1", png.string()};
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
  ASSERT_TRUE(fs::exists(fonts_folder() / "montserrat-latin-700.woff2"));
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

}  // namespace
}  // namespace tarvoni::worker
