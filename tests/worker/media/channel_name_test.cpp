// The channel name drawn by ffmpeg's drawtext on a cut clip: the whole name in the room beside the
// logo at the top, on one line or wrapped onto two, and a name or a folder full of filter syntax
// drawn as text without changing the filter graph.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>

#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "worker/media/caption_look.hpp"
#include "worker/media/channel_name.hpp"
#include "worker/media/clip_cutting.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kWidth = 540;
constexpr int kHeight = 960;

fs::path fonts_folder() { return fs::path(TARVONI_BUILD_DIR) / "fonts"; }

TEST(ChannelName, TheDrawnTextIsTrimmedWithControlCharactersAsSpaces) {
  const struct {
    std::string given, drawn;
  } cases[] = {
      {"  Kanal Kita \n", "Kanal Kita"},
      {"Satu\nDua\tTiga\r", "Satu Dua Tiga"},
      {"\u00a0Berita\u3000", "Berita"},
      {"a'b:c,d;e[f]g\\h %{pts}", "a'b:c,d;e[f]g\\h %{pts}"},
      {" \n\t ", ""},
      {"bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(channel_name_text(c.given), c.drawn) << c.given;
}

TEST(ChannelName, ANameTooWideForTheRoomWrapsAtTheMiddleSpaceElseShrinks) {
  const std::string fonts = fonts_folder().string();
  const ChannelNameLook short_name = channel_name_look("Kanal", fonts, kWidth, kHeight, "top_right");
  EXPECT_EQ(short_name.text, "Kanal");
  EXPECT_EQ(short_name.pixels, 24);  // 4.5 % of the shorter side
  EXPECT_FALSE(short_name.font_file.empty());
  EXPECT_FALSE(short_name.right_side);

  // 25 capitals do not fit one line beside the logo of a 540 px wide picture.
  const ChannelNameLook wrapped = channel_name_look("KANAL BERITA NUSANTARA RA", fonts, kWidth, kHeight, "top_right");
  EXPECT_EQ(wrapped.text, "KANAL BERITA\nNUSANTARA RA");
  EXPECT_EQ(wrapped.pixels, 24);
  // Wide pictures have the room for it on one line.
  EXPECT_EQ(channel_name_look("KANAL BERITA NUSANTARA RA", fonts, 1920, 1080, "top_right").text,
            "KANAL BERITA NUSANTARA RA");

  // Without a space the name is drawn smaller, inside the room.
  const std::string unbroken = "KANALBERITANUSANTARARAYAX";
  const ChannelNameLook shrunk = channel_name_look(unbroken, fonts, kWidth, kHeight, "top_right");
  EXPECT_EQ(shrunk.text, unbroken);
  EXPECT_LT(shrunk.pixels, 24);
  EXPECT_LE(drawn_width(fonts, "Montserrat", 700, unbroken, shrunk.pixels).value(), kWidth * 0.72);

  EXPECT_TRUE(channel_name_look("Kanal", fonts, kWidth, kHeight, "top_left").right_side)
      << "away from a logo in the top left corner";
  EXPECT_TRUE(channel_name_look("Kanal", "", kWidth, kHeight, "top_right").font_file.empty());
}

// A grey second cut with the name drawn (or not), its frame at 0.5 s in grey levels.
cv::Mat cut_frame(const fs::path& folder, const std::string& name) {
  const fs::path source = folder / "source.mp4";
  if (!fs::exists(source)) {
    platform::ProcessOptions make;
    make.argv = {
        "ffmpeg",       "-hide_banner",
        "-nostdin",     "-v",
        "error",        "-y",
        "-f",           "lavfi",
        "-i",           "color=c=0x808080:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":d=1:r=10",
        "-c:v",         "libx264",
        "-preset",      "ultrafast",
        "-pix_fmt",     "yuv420p",
        source.string()};
    auto made = platform::run_to_end(make);
    if (!made || !made->status.success()) return {};
  }
  CutRequest cut;
  cut.source = source.string();
  cut.output = (folder / "clip.mp4").string();
  cut.duration = 1;
  cut.video_filter = "null";
  cut.encoder = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  if (!name.empty()) {
    const ChannelNameLook look = channel_name_look(name, fonts_folder().string(), kWidth, kHeight, "top_right");
    const fs::path text = folder / ".channel-name.txt";
    if (!platform::write_file_atomic(text, look.text)) return {};
    cut.name_filter = channel_name_filter(look, text.string());
  }
  platform::ProcessOptions options;
  options.argv = cut_arguments(cut);
  options.argv.insert(options.argv.begin(), "ffmpeg");
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    ADD_FAILURE() << "the cut failed: " << (run ? run->stderr_bytes : std::string(run.error()));
    return {};
  }
  platform::ProcessOptions frame;
  frame.argv = {"ffmpeg",   "-hide_banner", "-nostdin", "-v", "error",    "-ss",      "0.5",  "-i",
                cut.output, "-frames:v",    "1",        "-f", "rawvideo", "-pix_fmt", "gray", "-"};
  auto grabbed = platform::run_to_end(frame);
  if (!grabbed || grabbed->stdout_bytes.size() != static_cast<std::size_t>(kWidth * kHeight)) return {};
  return cv::Mat(kHeight, kWidth, CV_8UC1, grabbed->stdout_bytes.data()).clone();
}

TEST(ChannelName, TheWholeNameIsDrawnAtTheTopBesideTheLogoPlace) {
  TempDir dir;
  // A folder whose name is filter syntax too: the text file's path stays one value.
  const fs::path folder = dir.path() / "a'b:c,d;e[f]g\\h";
  fs::create_directories(folder);
  const cv::Mat without = cut_frame(folder, "");
  ASSERT_FALSE(without.empty());
  const cv::Rect logo_place(static_cast<int>(kWidth * (1 - 0.04 - 1.0 / 6)), 0,
                            kWidth - static_cast<int>(kWidth * (1 - 0.04 - 1.0 / 6)), kHeight);
  const cv::Rect below(0, kHeight / 8, kWidth, kHeight - kHeight / 8);
  for (const std::string name :
       {"Kanal Kita", "a'b:c,d;e[f]g\\h %{pts}", "KANAL BERITA NUSANTARA RA", "KANALBERITANUSANTARARAYAX"}) {
    SCOPED_TRACE(name);
    const cv::Mat with = cut_frame(folder, name);
    ASSERT_FALSE(with.empty());
    cv::Mat changed;
    cv::compare(cv::abs(with - without), cv::Scalar(40), changed, cv::CMP_GT);
    EXPECT_GT(cv::countNonZero(changed), 150) << "the name shows";
    EXPECT_EQ(cv::countNonZero(changed(logo_place)), 0) << "nothing is drawn where a top right logo sits";
    EXPECT_EQ(cv::countNonZero(changed(below)), 0) << "the name stays at the top, clear of the captions";
  }
}

}  // namespace
}  // namespace tarvoni::worker
