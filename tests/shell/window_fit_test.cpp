#include "shell/window_fit.hpp"

#include <gtest/gtest.h>

namespace tarvoni::shell {
namespace {

// The program's windows, as they ask to be: the Edit Workspace, the main window, the splash and the
// TikTok Live login window.
const WindowSizing kEditor{1440, 900, 1100, 700};
const WindowSizing kMain{1080, 760, 860, 640};
const WindowSizing kSplash{560, 470, std::nullopt, std::nullopt};
const WindowSizing kLogin{480, 760, std::nullopt, std::nullopt};

// A title bar of 46 pixels and GTK's five-pixel edges.
const FrameExtent kFrame{10, 56};

TEST(WindowFit, KeepsTheWantedSizeWhereTheScreenHasRoomAndShrinksOnlyWhereItHasNot) {
  struct Case {
    const char* what;
    WindowSizing wanted;
    WorkArea area;
    FrameExtent frame;
    WindowSizing expected;
  } cases[] = {
      // Room enough: as asked.
      {"editor, 1920x1080 less a panel", kEditor, {0, 27, 1920, 1053}, kFrame, kEditor},
      {"main, 1920x1080", kMain, {0, 0, 1920, 1080}, kFrame, kMain},
      {"splash, 1024x700", kSplash, {0, 0, 1024, 700}, kFrame, kSplash},
      {"exactly room for it", kEditor, {0, 0, 1450, 956}, kFrame, kEditor},
      // One pixel short in one direction: that direction takes the room less the margin, the
      // other keeps its size.
      {"editor, one pixel too narrow", kEditor, {0, 0, 1449, 956}, kFrame, {1415, 900, 1100, 700}},
      {"editor, 1440x900 screen with a top bar", kEditor, {0, 32, 1440, 868}, kFrame, {1406, 788, 1100, 700}},
      // Small screens: both directions shrink, and so does the least size.
      {"editor, 1366x768", kEditor, {0, 0, 1366, 768}, kFrame, {1332, 688, 1100, 688}},
      {"editor, 1024x700", kEditor, {0, 0, 1024, 700}, kFrame, {990, 620, 990, 620}},
      {"main, 1024x700", kMain, {0, 0, 1024, 700}, kFrame, {990, 620, 860, 620}},
      {"main, 1366x768", kMain, {0, 0, 1366, 768}, kFrame, {1080, 688, 860, 640}},
      {"login window, 1024x700 without a frame of ours",
       kLogin,
       {0, 0, 1024, 700},
       {0, 0},
       {480, 676, std::nullopt, std::nullopt}},
      // A second monitor: only its own work area counts, wherever it lies.
      {"editor on a 1280x720 monitor right of another", kEditor, {1920, 0, 1280, 720}, kFrame, {1246, 640, 1100, 640}},
      // A tiny screen never gives a window less than the least fitted size.
      {"editor, 320x240", kEditor, {0, 0, 320, 240}, kFrame, {286, kLeastFittedSize, 286, kLeastFittedSize}},
      // The screen is not known: as asked.
      {"no work area", kEditor, {0, 0, 0, 0}, kFrame, kEditor},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_to_work_area(c.wanted, c.area, c.frame), c.expected) << c.what;
  }
}

TEST(WindowFit, AFittedWindowWithItsFrameLiesInsideTheWorkArea) {
  for (const WorkArea area : {WorkArea{0, 0, 1024, 700}, WorkArea{0, 0, 1366, 768}, WorkArea{0, 24, 1280, 776}}) {
    for (const WindowSizing& wanted : {kEditor, kMain, kSplash, kLogin}) {
      const WindowSizing got = fit_to_work_area(wanted, area, kFrame);
      EXPECT_LE(got.width + kFrame.width, area.width);
      EXPECT_LE(got.height + kFrame.height, area.height);
      EXPECT_LE(got.min_width.value_or(0), got.width);
      EXPECT_LE(got.min_height.value_or(0), got.height);
    }
  }
}

}  // namespace
}  // namespace tarvoni::shell
