// Windows sized for the screen they open on (the rule is window_fit.hpp's): the work area of the
// window's monitor, and the frame the window draws around its content, read from GDK and GTK.
// Main thread only, like every GTK call.
#include "shell/shell_impl.hpp"
#include "shell/window_fit.hpp"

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

}  // namespace tarvoni::shell
