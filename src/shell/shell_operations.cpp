// The shell operations a page reaches through invoke("plugin:<group>|<operation>"), each checked
// against the window grant before it runs.
#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "app/approved_folders.hpp"
#include "app/local_file_grants.hpp"
#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/desktop_opener.hpp"
#include "shell/dialog_options.hpp"
#include "shell/drag_picture.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

// Shell operations answer JSON values.
using OpReply = std::function<void(Result<Json>)>;
using Operation = void (*)(Shell::Impl&, const std::string& label, const std::string& name, const Json& args,
                           OpReply& reply);

std::string invalid_arg(const std::string& name, const std::string& key, const std::string& detail) {
  return "invalid args `" + key + "` for command `" + name + "`: " + detail;
}

Result<std::string> string_arg(const std::string& name, const Json& args, const std::string& key) {
  auto it = args.find(key);
  // A key that is missing and one that is null are refused alike, while an empty text passes.
  if (it == args.end() || it->is_null())
    return fail(invalid_arg(name, key, "command " + name + " missing required key " + key));
  if (!it->is_string()) return fail(invalid_arg(name, key, "invalid type: expected a string"));
  return it->get<std::string>();
}

// A value of another type counts as absent, not as an error: {"label": 5} gives nullopt, and the
// caller falls back to its default.
std::optional<std::string> optional_string(const Json& args, const std::string& key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// ---- events ----

void event_listen(Shell::Impl& impl, const std::string& label, const std::string& name, const Json& args,
                  OpReply& reply) {
  auto event = string_arg(name, args, "event");
  if (!event) return reply(fail(event.error()));
  auto handler = args.find("handler");
  if (handler == args.end() || !handler->is_number_integer()) {
    return reply(fail(invalid_arg(name, "handler", "invalid type: expected a callback id")));
  }
  std::optional<std::string> target = optional_string(args, "target");
  // The target may be a plain text or an object with a label, so "main" and {"label": "main"} mean
  // the same. An object without a text label leaves no target.
  if (auto t = args.find("target"); t != args.end() && t->is_object()) target = optional_string(*t, "label");
  // The number answered here is what the page later passes to event_unlisten as `eventId`.
  reply(Json(impl.events.listen(label, *event, target, handler->get<std::int64_t>())));
}

void event_unlisten(Shell::Impl& impl, const std::string& label, const std::string& name, const Json& args,
                    OpReply& reply) {
  auto id = args.find("eventId");
  // The JSON library stores whole numbers from 0 up as unsigned when it parses them, so -1 and 1.5
  // are both refused here.
  if (id == args.end() || !id->is_number_unsigned()) {
    return reply(fail(invalid_arg(name, "eventId", "invalid type: expected an event id")));
  }
  // The caller's label goes along with the id, and the page is answered null whatever the hub
  // found.
  impl.events.unlisten(label, id->get<std::uint64_t>());
  reply(Json(nullptr));
}

void event_emit(Shell::Impl& impl, const std::string&, const std::string& name, const Json& args, OpReply& reply) {
  auto event = string_arg(name, args, "event");
  if (!event) return reply(fail(event.error()));
  // Operations run on the main loop already, so the event goes straight to deliver_event and not
  // through the queue that emit_all uses. A missing payload is sent as null.
  impl.deliver_event(*event, args.value("payload", Json(nullptr)), std::nullopt);
  reply(Json(nullptr));
}

void event_emit_to(Shell::Impl& impl, const std::string&, const std::string& name, const Json& args, OpReply& reply) {
  auto event = string_arg(name, args, "event");
  if (!event) return reply(fail(event.error()));
  std::optional<std::string> target = optional_string(args, "target");
  if (auto t = args.find("target"); t != args.end() && t->is_object()) target = optional_string(*t, "label");
  // Unlike event_listen, which accepts a missing target, this refuses one: without a label the
  // event would go out as it does from event_emit.
  if (!target) return reply(fail(invalid_arg(name, "target", "invalid type: expected a window label")));
  impl.deliver_event(*event, args.value("payload", Json(nullptr)), *target);
  reply(Json(nullptr));
}

// ---- windows ----

void window_list(Shell::Impl& impl, const std::string&, const std::string&, const Json&, OpReply& reply) {
  reply(Json(impl.owner.window_labels()));
}

// The shell method is a template argument, so each instance is a plain function that fits the
// operation table, with no wrapper per action. Without a "label" text in the arguments the action
// applies to the calling window itself.
template <Status (Shell::*Action)(const std::string&)>
void window_action(Shell::Impl& impl, const std::string& label, const std::string&, const Json& args, OpReply& reply) {
  std::string target = optional_string(args, "label").value_or(label);
  auto done = (impl.owner.*Action)(target);
  reply(done ? Result<Json>(Json(nullptr)) : Result<Json>(fail(done.error())));
}

// ---- app, deep links ----

void app_version(Shell::Impl& impl, const std::string&, const std::string&, const Json&, OpReply& reply) {
  reply(Json(impl.config.version));
}

void deep_link_current(Shell::Impl& impl, const std::string&, const std::string&, const Json&, OpReply& reply) {
  auto links = impl.owner.current_deep_links();
  // The page gets null when no link has arrived, otherwise a list holding just the latest one.
  reply(links ? Json(*links) : Json(nullptr));
}

// ---- dialogs ----

struct DialogData {
  // Kept here because the dialog is answered long after the operation has returned.
  OpReply reply;
  // Decides the shape of the answer: a list of paths when true, a single path or null when false.
  bool multiple = false;
  bool directory = false;
};

// Patterns are matched with regard to case, so each extension is added as given and in capitals:
// "png" gives "*.png" and "*.PNG". A mixed spelling such as "photo.Png" matches neither. The
// extension "*" is added once, as it stands.
void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      if (ext != "*") {
        gchar* upper = g_ascii_strup(ext.c_str(), -1);
        std::string upper_pattern = std::string("*.") + upper;
        g_free(upper);
        gtk_file_filter_add_pattern(filter, upper_pattern.c_str());
      }
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Answers a dialog with the chosen paths (a JSON list of texts; empty when nothing was chosen).
void answer_chosen(std::unique_ptr<DialogData> d, Json paths) {
  // For the paths a and b the answer is [a, b] with `multiple` and just a without it. With no
  // paths it is an empty list or null respectively.
  Json result = nullptr;
  if (d->multiple)
    result = paths;
  else if (!paths.empty())
    result = paths[0];
  if (d->directory && !paths.empty()) {
    // A folder the user chose in the dialog is approved for results (and so for the scope): the
    // only way a folder is. It is checked (writable, not a protected folder) and the list saved
    // off the main thread; a folder refused is answered as the refusal, not as a choice.
    std::thread([paths = std::move(paths), result = std::move(result), reply = std::move(d->reply)] {
      // Folders are approved in order and the first refusal ends the loop, so the ones after it
      // are not tried. The answer is given from this thread, which a command reply allows.
      for (const auto& folder : paths) {
        if (auto approved = app::approved_folders().approve(folder.get<std::string>()); !approved)
          return reply(fail(approved.error()));
      }
      reply(result);
    }).detach();
    // The reply has been moved into the thread, so the code below must not run for folders.
    return;
  }
  // A file the user chose may be named by the page afterwards (configuration export and import).
  for (const auto& file : paths) app::note_dialog_file(file.get<std::string>());
  d->reply(result);
}

void on_file_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the data file_dialog handed to the signal, so it is freed whichever way the dialog
  // ends.
  std::unique_ptr<DialogData> d(static_cast<DialogData*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    Json paths = Json::array();
    for (GSList* f = files; f; f = f->next) {
      // The JSON value copies the text, so the name can be freed right after. The names and the
      // list that held them are released separately.
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    answer_chosen(std::move(d), std::move(paths));
  } else {
    d->reply(nullptr);
  }
  // Drops the reference file_dialog got when it made the dialog; a native dialog is not a widget,
  // and no parent container owns it.
  g_object_unref(dialog);
}

// A driven run's scripted answer: the paths it holds, or nullopt when none is waiting (the real
// dialog shows). An answer that is not a path, a list of paths or null is refused with its reason.
std::optional<Result<Json>> take_scripted_answer(const Shell::Impl& impl) {
  // The outer optional says whether a scripted answer is waiting at all, the inner result whether
  // it can be used. The caller shows the real dialog only when the outer one is empty.
  if (!impl.config.dialog_answer_file) return std::nullopt;
  const auto& file = *impl.config.dialog_answer_file;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return std::nullopt;
  auto text = platform::read_file(file);
  // Removed before it is parsed, so a malformed answer is also used up and does not come back for
  // the next dialog.
  std::filesystem::remove(file, error);
  if (!text) return Result<Json>(fail(text.error()));
  auto answer = parse_json_strict(*text);
  if (!answer) return Result<Json>(fail(answer.error()));
  // All accepted forms end as a list: "/a" becomes ["/a"], a list stays as it is, and null becomes
  // an empty list, as if nothing was chosen.
  Json paths = Json::array();
  if (answer->is_string())
    paths.push_back(*answer);
  else if (answer->is_array())
    paths = *answer;
  else if (!answer->is_null())
    return Result<Json>(fail("scripted dialog answer must be a path, a list of paths or null"));
  for (const auto& path : paths) {
    if (!path.is_string()) return Result<Json>(fail("scripted dialog answer must be a path, a list of paths or null"));
  }
  return Result<Json>(std::move(paths));
}

void file_dialog(Shell::Impl& impl, const std::string& label, const std::string& name, const Json& args, OpReply& reply,
                 bool save) {
  auto options = read_dialog_options(name, args);
  if (!options) return reply(fail(options.error()));
  // Saving names one file, so a request for several is ignored there, just as the folder option is
  // below.
  const bool multiple = !save && options->multiple;
  if (auto scripted = take_scripted_answer(impl)) {
    if (!*scripted) return reply(fail(scripted->error()));
    // Takes the same path as a real choice, so scripted folders are approved and scripted files
    // noted in the same way.
    return answer_chosen(
        std::make_unique<DialogData>(DialogData{std::move(reply), multiple, !save && options->directory}),
        std::move(**scripted));
  }
  GtkFileChooserAction action = save                 ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
  ShellWindow* parent = impl.find_window(label);
  std::string title = options->title.value_or(save ? "Save" : "Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent ? parent->window : nullptr, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options->filters);
  if (options->default_path) {
    std::error_code error;
    std::filesystem::path p(*options->default_path);
    // An existing folder is opened itself. Anything else is split: "/data/out.json" opens "/data"
    // and, when saving, offers "out.json" as the name. The error code form makes an unreadable
    // path count as no folder instead of throwing.
    if (std::filesystem::is_directory(p, error)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      if (save && p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
  }
  // Owned by the response handler from here on, which frees it. The operation returns while the
  // dialog is still open, so nothing on this stack may be referred to.
  auto* data = new DialogData{std::move(reply), multiple, !save && options->directory};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_dialog_response), data);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  fit_shown_file_chooser(parent ? parent->window : nullptr);
}

void dialog_open(Shell::Impl& impl, const std::string& label, const std::string& name, const Json& args,
                 OpReply& reply) {
  file_dialog(impl, label, name, args, reply, false);
}
void dialog_save(Shell::Impl& impl, const std::string& label, const std::string& name, const Json& args,
                 OpReply& reply) {
  file_dialog(impl, label, name, args, reply, true);
}

struct MessageData {
  OpReply reply;
  // Pairs each button's response id with its text, since the page is answered with the text.
  std::vector<std::pair<int, std::string>> answers;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageData> d(static_cast<MessageData*>(data));
  // Closing the dialog by its title bar sends a response id that belongs to no button, so the page
  // then reads "Cancel", even where no button has that text.
  std::string pressed = "Cancel";
  for (const auto& [id, text] : d->answers) {
    if (id == response) pressed = text;
  }
  d->reply(Json(pressed));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void dialog_message(Shell::Impl& impl, const std::string& label, const std::string& name, const Json& args,
                    OpReply& reply) {
  auto message = string_arg(name, args, "message");
  if (!message) return reply(fail(message.error()));
  std::string kind = optional_string(args, "kind").value_or("info");
  // A kind other than "warning" or "error" is shown as information, not refused.
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  ShellWindow* parent = impl.find_window(label);
  // The message goes in through "%s", so a percent sign in the page's text is shown and not read
  // as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent ? parent->window : nullptr, GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", message->c_str());
  if (auto title = optional_string(args, "title")) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  auto data = std::make_unique<MessageData>();
  Json buttons = args.value("buttons", Json("Ok"));
  if (buttons.is_string() && buttons == "OkCancel") {
    data->answers = {{GTK_RESPONSE_OK, "Ok"}, {GTK_RESPONSE_CANCEL, "Cancel"}};
  } else if (buttons.is_string() && buttons == "YesNo") {
    data->answers = {{GTK_RESPONSE_YES, "Yes"}, {GTK_RESPONSE_NO, "No"}};
  } else if (buttons.is_object()) {  // custom labels: {"ok": "...", "cancel": "...", "no": "..."}
    int id = 1;
    // Buttons follow this fixed order whatever the order in the object, and only the labels
    // present use up a number: {"cancel": "Stop", "ok": "Go"} gives Go the id 1 and Stop the id 2.
    // Positive ids cannot meet GTK's own response codes, which are negative.
    for (const auto& key : {"ok", "no", "cancel", "yes"}) {
      if (auto text = optional_string(buttons, key)) data->answers.emplace_back(id++, *text);
    }
  }
  // Reached by the default "Ok", by a text not known above and by an object without a usable
  // label, so the dialog has at least one button.
  if (data->answers.empty()) data->answers = {{GTK_RESPONSE_OK, "Ok"}};
  for (const auto& [id, text] : data->answers) gtk_dialog_add_button(GTK_DIALOG(dialog), text.c_str(), id);
  data->reply = std::move(reply);
  // The handler owns the data from here, so the reply and the answers have to be filled in first.
  // The dialog is modal but does not block this call; the answer comes with the response.
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), data.release());
  gtk_widget_show(dialog);
}

// ---- opener (blocking work off the main thread) ----

void opener_open_url(Shell::Impl&, const std::string&, const std::string& name, const Json& args, OpReply& reply) {
  auto url = string_arg(name, args, "url");
  if (!url) return reply(fail(url.error()));
  // The thread takes copies because the arguments belong to the caller and may be gone before the
  // desktop has answered.
  std::thread([url = *url, reply = std::move(reply)] {
    auto done = platform::desktop_opener()->open(url);
    reply(done ? Result<Json>(Json(nullptr)) : Result<Json>(fail(done.error())));
  }).detach();
}

void opener_open_path(Shell::Impl&, const std::string&, const std::string& name, const Json& args, OpReply& reply) {
  auto path = string_arg(name, args, "path");
  if (!path) return reply(fail(path.error()));
  // Opened as the path the grant check read, never as an address ("file:///etc/passwd").
  std::thread([path = *path, reply = std::move(reply)] {
    auto done = platform::desktop_opener()->open_path(path);
    reply(done ? Result<Json>(Json(nullptr)) : Result<Json>(fail(done.error())));
  }).detach();
}

void opener_reveal(Shell::Impl&, const std::string&, const std::string& name, const Json& args, OpReply& reply) {
  auto paths = args.find("paths");
  if (paths == args.end() || !paths->is_array()) {
    return reply(fail(invalid_arg(name, "paths", "invalid type: expected a list of paths")));
  }
  std::vector<std::string> list;
  // The whole list is checked before the thread starts, so one entry of the wrong type means that
  // nothing is revealed.
  for (const auto& p : *paths) {
    if (!p.is_string()) return reply(fail(invalid_arg(name, "paths", "invalid type: expected a list of paths")));
    list.push_back(p.get<std::string>());
  }
  std::thread([list = std::move(list), reply = std::move(reply)] {
    auto opener = platform::desktop_opener();
    for (const auto& p : list) {
      // The first failure ends the work and is the answer; paths before it have been revealed by
      // then.
      if (auto done = opener->reveal(p); !done) return reply(fail(done.error()));
    }
    reply(Json(nullptr));
  }).detach();
}

// ---- dragging files out ----

// The drag's picture is named by the page, so it is read like any file someone else named: off
// the main thread (a FIFO or a slow disk never holds the windows up), a regular file of at most
// this size. Its header is checked and it is decoded there too (drag_picture.hpp); the main thread
// only makes the icon of at most 96 by 96 pixels from the decoded bytes.
constexpr std::uint64_t kMaxDragImageBytes = 8ull * 1024 * 1024;

// Drags waiting for their picture, by a number the reading thread carries (it holds no GTK
// object); used on the main thread only.
std::map<std::uint64_t, GdkDragContext*>& drags_awaiting_image() {
  // Each entry holds a reference of its own to the drag, which whoever removes the entry has to
  // release.
  static std::map<std::uint64_t, GdkDragContext*> drags;
  return drags;
}

// Made on the main thread from the decoded pixels (the bytes are copied into the icon).
GdkPixbuf* drag_icon_from_pixels(const DragIconPixels& icon) {
  GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* made =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, icon.has_alpha, 8, icon.width, icon.height, icon.stride);
  // The icon keeps its own reference to the bytes, so this one can go at once.
  g_bytes_unref(bytes);
  return made;
}

// Shows the picture as the drag's icon once it has been read and decoded; a drag that ended
// meanwhile takes no icon (GTK ignores it). A picture unreadable, too large or of another format
// leaves GTK's own icon.
void set_drag_image(GdkDragContext* drag, const std::string& image) {
  static std::uint64_t next_id = 0;
  const std::uint64_t id = ++next_id;
  // The extra reference keeps the drag's object alive until the task below has run, even when the
  // drag ends first.
  drags_awaiting_image().emplace(id, GDK_DRAG_CONTEXT(g_object_ref(drag)));
  std::thread([id, image] {
    // Only a starting value, since both branches below replace it.
    Result<DragIconPixels> icon = fail("unread");
    if (auto bytes = platform::read_regular_file(image, kMaxDragImageBytes))
      icon = decode_drag_icon(*bytes);
    else
      icon = fail(bytes.error());
    run_on_main([id, icon = std::move(icon)] {
      // Taking the entry out of the map hands its reference to this task, which releases it at the
      // end whether or not the picture could be read.
      auto waiting = drags_awaiting_image().extract(id);
      if (waiting.empty()) return;
      GdkDragContext* drag = waiting.mapped();
      if (icon) {
        if (GdkPixbuf* made = drag_icon_from_pixels(*icon)) {
          gtk_drag_set_icon_pixbuf(drag, made, 0, 0);
          g_object_unref(made);
        }
      }
      g_object_unref(drag);
    });
  }).detach();
}

// Belongs to the "drag-data-get" connection, whose destroy notify deletes it when the handler is
// disconnected or the window goes.
struct DragData {
  std::vector<std::string> uris;
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
  auto* d = static_cast<DragData*>(data);
  std::vector<gchar*> uris;
  // The array borrows the stored texts and ends in null, as GTK expects. GTK copies what it needs
  // into the selection, so the array may go when this returns.
  for (auto& u : d->uris) uris.push_back(u.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(selection, uris.data());
}

void drag_start(Shell::Impl& impl, const std::string& label, const std::string& name, const Json& args,
                OpReply& reply) {
  auto items = args.find("item");
  if (items == args.end() || !items->is_array() || items->empty()) {
    return reply(fail(invalid_arg(name, "item", "invalid type: expected a list of paths")));
  }
  auto data = std::make_unique<DragData>();
  for (const auto& item : *items) {
    if (!item.is_string()) return reply(fail(invalid_arg(name, "item", "invalid type: expected a list of paths")));
    gchar* uri = g_filename_to_uri(item.get<std::string>().c_str(), nullptr, nullptr);
    if (!uri) return reply(fail(invalid_arg(name, "item", "not an absolute path")));
    data->uris.emplace_back(uri);
    g_free(uri);
  }
  ShellWindow* window = impl.find_window(label);
  // All refusals come before the signal handlers are touched, so a refused call leaves the
  // previous drag's data connected.
  if (!window) return reply(fail("window not found: " + label));
  GtkWidget* source = GTK_WIDGET(window->window);
  // One drag at a time per window: the previous drag's data goes when a new one starts.
  g_signal_handlers_disconnect_matched(source, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (gpointer)on_drag_data_get, nullptr);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  // Connected only after the old handler is gone, because the disconnect above matches by function
  // and would remove this one too.
  g_signal_connect_data(
      source, "drag-data-get", G_CALLBACK(on_drag_data_get), data.release(),
      [](gpointer d, GClosure*) { delete static_cast<DragData*>(d); }, GConnectFlags(0));
  // When the drag ends the page's channel hears how, then that it is closed.
  if (auto on_event = args.find("onEvent"); on_event != args.end() && on_event->is_number_integer()) {
    struct EndData {
      Shell::Impl* impl;
      std::string label;
      std::int64_t channel;
    };
    auto on_end = +[](GtkWidget* widget, GdkDragContext*, gpointer data) {
      auto* end = static_cast<EndData*>(data);
      // The window is found again by label, as it may have closed during the drag; then no script
      // is run.
      if (ShellWindow* w = end->impl->find_window(end->label)) {
        std::string id = std::to_string(end->channel);
        // The page may have been replaced by one without the host object, hence the test. The
        // message carries index 0 and the end mark index 1, so the channel can put them in order.
        std::string script = "if (window.__TARVONI_SHELL__) { window.__TARVONI_SHELL__.runCallback(" + id +
                             ", {index: 0, message: {result: 'Dropped'}}); window.__TARVONI_SHELL__.runCallback(" + id +
                             ", {index: 1, end: true}); }";
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }
      // The handler removes itself, so the next drag on this window does not report to this
      // channel as well. The connection's destroy notify frees the data.
      g_signal_handlers_disconnect_by_data(widget, data);
    };
    g_signal_connect_data(
        source, "drag-end", G_CALLBACK(on_end), new EndData{&impl, label, on_event->get<std::int64_t>()},
        [](gpointer d, GClosure*) { delete static_cast<EndData*>(d); }, GConnectFlags(0));
  }
  // This is a copy that has to be freed, or null when no event is being handled. The coordinates
  // of -1 below let GTK take the start point from the event or the pointer.
  GdkEvent* event = gtk_get_current_event();
  GdkDragContext* drag = gtk_drag_begin_with_coordinates(
      source, targets, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE), 1, event, -1, -1);
  if (event) gdk_event_free(event);
  gtk_target_list_unref(targets);
  if (drag) {
    // The drag is already running and does not wait for its picture, which is set later if it can
    // be read.
    if (auto image = optional_string(args, "image")) set_drag_image(drag, *image);
  }
  // Answers that the drag was started; its end is reported only through the `onEvent` channel.
  reply(Json(nullptr));
}

// Built on first use and then shared. A shell method becomes reachable for pages only through an
// entry here, under the exact name the grant check is also asked about.
const std::map<std::string, Operation>& operations() {
  static const std::map<std::string, Operation> table = {
      {"plugin:event|listen", event_listen},
      {"plugin:event|unlisten", event_unlisten},
      {"plugin:event|emit", event_emit},
      {"plugin:event|emit_to", event_emit_to},
      {"plugin:window|get_all_windows", window_list},
      {"plugin:window|show", window_action<&Shell::show_window>},
      {"plugin:window|close", window_action<&Shell::close_window>},
      {"plugin:window|maximize", window_action<&Shell::maximize_window>},
      {"plugin:app|version", app_version},
      {"plugin:dialog|open", dialog_open},
      {"plugin:dialog|save", dialog_save},
      {"plugin:dialog|message", dialog_message},
      {"plugin:deep-link|get_current", deep_link_current},
      {"plugin:opener|open_url", opener_open_url},
      {"plugin:opener|open_path", opener_open_path},
      {"plugin:opener|reveal_item_in_dir", opener_reveal},
      {"plugin:drag|start_drag", drag_start},
  };
  return table;
}

}  // namespace

void Shell::Impl::run_shell_operation(const std::string& label, const std::string& operation, const Json& args,
                                      shell::CommandReply text_reply) {
  // Copies of the reply share this flag, and some answer from other threads. The exchange lets the
  // first answer through and drops later ones, which keeps the rule that a command is answered
  // once.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  OpReply reply = [text_reply = std::move(text_reply), answered](Result<Json> result) {
    if (answered->exchange(true)) return;
    if (!result) return text_reply(fail(std::move(result).error()));
    // Bytes that are not valid UTF-8, as a file name may hold, are replaced; the strict setting
    // would throw here and the page would get no value.
    text_reply(result->dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  // No exception may leave an operation (they run on the main loop): it answers the call instead.
  try {
    // Without a grant check everything is refused, not everything allowed.
    if (!config.check_operation) return reply(fail(operation + " not allowed"));
    // Anything but an object becomes an empty one, because the operations call `value`, which
    // throws on other types. The grant check and the operation get this same value, so what was
    // judged is what runs.
    Json checked_args = args.is_object() ? args : Json::object();
    if (auto granted = config.check_operation(operation, label, true, checked_args); !granted) {
      return reply(fail(granted.error()));
    }
    auto it = operations().find(operation);
    // An unknown name gets the same text as a missing grant check and is looked up only after the
    // grant has passed.
    if (it == operations().end()) return reply(fail(operation + " not allowed"));
    it->second(*this, label, operation, checked_args, reply);
  } catch (const std::exception& error) {
    // An operation may have moved the reply into a dialog or thread before it threw, and calling
    // an empty function would throw again. If it is still held, the answered flag keeps a second
    // answer from going out.
    if (reply) reply(fail(operation + " failed: " + error.what()));
  } catch (...) {
    if (reply) reply(fail(operation + " failed"));
  }
}

}  // namespace tarvoni::shell
