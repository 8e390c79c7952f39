// Files dragged onto a window: the window's page hears "drag-drop://drop" with {paths}.
//
// The web view is itself a drop target. A drag that offers a URI list is read first here (before
// the view's own handlers): once its list turns out to hold local files, the drag belongs to the
// window (the view sees no motion and no drop of it, so a file dropped on a text field is not
// typed into it); a list of other addresses is left to the view as before.
#include "shell/dropped_file_paths.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

constexpr const char* kFileDropEvent = "drag-drop://drop";

struct FileDrop {
  Shell::Impl* impl;
  std::string label;
  GdkDragContext* drag = nullptr;  // the drag being read (held), or null
  bool requested = false;          // its URI list was asked for
  bool received = false;           // and arrived
  std::vector<std::string> paths;  // its local files
  bool drop_waiting = false;       // dropped before the list arrived
  guint drop_time = 0;

  void track(GdkDragContext* context) {
    if (drag == context) return;
    if (drag) g_object_unref(drag);
    drag = GDK_DRAG_CONTEXT(g_object_ref(context));
    requested = received = drop_waiting = false;
    paths.clear();
  }
  ~FileDrop() {
    if (drag) g_object_unref(drag);
  }
};

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_target()) return true;
  }
  return false;
}

// True while the drag is ours: a URI list not yet read, or one that holds local files.
bool owns(const FileDrop& drop, GdkDragContext* context) {
  return drop.drag == context && (!drop.received || !drop.paths.empty());
}

void deliver(FileDrop& drop, GdkDragContext* context, guint time) {
  bool any = !drop.paths.empty();
  if (any) {
    Json paths = Json::array();
    for (const auto& path : drop.paths) paths.push_back(path);
    drop.impl->deliver_event(kFileDropEvent, Json{{"paths", std::move(paths)}}, drop.label);
  }
  gtk_drag_finish(context, any ? TRUE : FALSE, FALSE, time);
  drop.drop_waiting = false;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto& drop = *static_cast<FileDrop*>(data);
  if (!offers_uri_list(context)) return FALSE;
  drop.track(context);
  if (!owns(drop, context)) return FALSE;  // other addresses: the view's own drag
  if (!drop.requested) {
    drop.requested = true;
    gtk_drag_get_data(widget, context, uri_list_target(), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                           guint, gpointer data) {
  auto& drop = *static_cast<FileDrop*>(data);
  // Only the answer to our own request; the view's requests pass on to it.
  if (drop.drag != context || !drop.requested || drop.received ||
      gtk_selection_data_get_target(selection) != uri_list_target()) {
    return;
  }
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  drop.received = true;
  const guchar* bytes = gtk_selection_data_get_data(selection);
  gint length = gtk_selection_data_get_length(selection);
  if (bytes && length > 0) {
    drop.paths =
        dropped_file_paths(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  }
  if (drop.drop_waiting) deliver(drop, context, drop.drop_time);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto& drop = *static_cast<FileDrop*>(data);
  if (!offers_uri_list(context)) return FALSE;
  drop.track(context);
  if (!owns(drop, context)) return FALSE;
  if (drop.received) {
    deliver(drop, context, time);
  } else {
    // Dropped before the list came: answer when it does.
    drop.drop_waiting = true;
    drop.drop_time = time;
    if (!drop.requested) {
      drop.requested = true;
      gtk_drag_get_data(widget, context, uri_list_target(), time);
    }
  }
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto& drop = *static_cast<FileDrop*>(data);
  // A drop is preceded by a leave: keep what was read. The view never saw this drag.
  if (drop.drag == context && owns(drop, context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

void free_file_drop(gpointer data) { delete static_cast<FileDrop*>(data); }

}  // namespace

void Shell::Impl::attach_file_drop(ShellWindow& window) {
  auto* drop = new FileDrop{this, window.label};
  GObject* view = G_OBJECT(window.view);
  g_object_set_data_full(view, "tarvoni-file-drop", drop, free_file_drop);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), drop);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), drop);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), drop);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), drop);
}

}  // namespace tarvoni::shell
