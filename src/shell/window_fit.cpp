#include "shell/window_fit.hpp"

#include <algorithm>

namespace tarvoni::shell {

namespace {

// One direction: the wanted length when the room holds it, else the room less the margin.
int fitted_length(int wanted, int room) {
  if (wanted <= room) return wanted;
  return std::max(kLeastFittedSize, room - kWorkAreaMargin);
}

std::optional<int> fitted_least(std::optional<int> least, int length) {
  if (!least) return std::nullopt;
  return std::min(*least, length);
}

}  // namespace

WindowSizing fit_to_work_area(const WindowSizing& wanted, const WorkArea& area, const FrameExtent& frame) {
  if (area.width <= 0 || area.height <= 0) return wanted;
  WindowSizing fitted;
  fitted.width = fitted_length(wanted.width, area.width - frame.width);
  fitted.height = fitted_length(wanted.height, area.height - frame.height);
  fitted.min_width = fitted_least(wanted.min_width, fitted.width);
  fitted.min_height = fitted_least(wanted.min_height, fitted.height);
  return fitted;
}

}  // namespace tarvoni::shell
