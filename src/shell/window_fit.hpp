#pragma once
// How big a window opens on the screen it opens on. Every window has a size of its own (and may
// have a least size); on a screen whose work area (the monitor less its panels and docks) has room
// for it, that is the size it gets. On a smaller screen it opens as large as the work area allows,
// less a margin, and its least size shrinks with it, so no part of it is ever beyond the screen's
// edge and the user can still make it smaller. Sizes are those of the window's content, in
// logical pixels; the frame is what the window adds around it (title bar, borders).
#include <optional>

namespace tarvoni::shell {

struct WorkArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowSizing {
  int width = 0;
  int height = 0;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool operator==(const WindowSizing&) const = default;
};

struct FrameExtent {
  int width = 0;   // left and right borders together
  int height = 0;  // title bar and top and bottom borders together
};

// Room left around a window that had to shrink, across each direction (half on each side).
inline constexpr int kWorkAreaMargin = 24;
// The smallest content a window is given however small the screen (a window must stay usable).
inline constexpr int kLeastFittedSize = 200;

// The size a window with the wanted size opens at in `area`. An empty area (the screen is not
// known) leaves the wanted size as it is.
WindowSizing fit_to_work_area(const WindowSizing& wanted, const WorkArea& area, const FrameExtent& frame);

}  // namespace tarvoni::shell
