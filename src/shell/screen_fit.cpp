// Windows sized for the screen they open on (the rule is window_fit.hpp's): the work area of the
// window's monitor, and the frame the window draws around its content, read from GDK and GTK.
// Main thread only, like every GTK call.
#include "shell/shell_impl.hpp"
#include "shell/window_fit.hpp"

#include <algorithm>

namespace tarvoni::shell {

namespace {

// What a window with a title bar of ours adds around its content besides the bar: GTK's resize
// edges, five pixels on each side.
constexpr int kEdges = 10;
// A title bar the window manager draws (a window without one of ours): not known before the
// window is shown; this is a usual one.
constexpr int kManagerTitleBar = 38;

// A shown window's own monitor; a new one opens centred on the primary monitor.
GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window))) {
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, shown)) return monitor;
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

FrameExtent frame_of(GtkWindow* window) {
  if (!gtk_window_get_decorated(window)) return {};
  GtkWidget* bar = gtk_window_get_titlebar(window);
  if (!bar) return {kEdges, kManagerTitleBar + kEdges};
  int bar_height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
  return {kEdges, bar_height + kEdges};
}

}  // namespace

WorkArea work_area_of(GtkWindow* window) {
  GdkMonitor* monitor = monitor_of(window);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

bool size_for_screen(GtkWindow* window, const WindowSizing& wanted) {
  const WindowSizing fitted = fit_to_work_area(wanted, work_area_of(window), frame_of(window));
  gtk_window_set_default_size(window, fitted.width, fitted.height);
  if (fitted.min_width || fitted.min_height) {
    GdkGeometry hints{};
    hints.min_width = fitted.min_width.value_or(0);
    hints.min_height = fitted.min_height.value_or(0);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  return fitted != wanted;
}

void fit_shown_file_chooser(GtkWindow* parent) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
    if (gtk_window_get_transient_for(window) != parent) continue;
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    GdkRectangle outer{};
    gdk_window_get_frame_extents(shown, &outer);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const WorkArea area = work_area_of(parent ? parent : window);
    const FrameExtent frame{std::max(0, outer.width - width), std::max(0, outer.height - height)};
    const WindowSizing fitted = fit_to_work_area({width, height, std::nullopt, std::nullopt}, area, frame);
    const bool inside = outer.x >= area.x && outer.y >= area.y && outer.x + outer.width <= area.x + area.width &&
                        outer.y + outer.height <= area.y + area.height;
    if (area.width <= 0 || (fitted.width == width && fitted.height == height && inside)) continue;
    gtk_window_resize(window, fitted.width, fitted.height);
    gtk_window_move(window, area.x + std::max(0, (area.width - fitted.width - frame.width) / 2),
                    area.y + std::max(0, (area.height - fitted.height - frame.height) / 2));
  }
  g_list_free(toplevels);
}

}  // namespace tarvoni::shell
