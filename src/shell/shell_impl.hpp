#pragma once
// The shell's inner state, shared by its source files (not for use outside src/shell).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>

#include "app/local_file_grants.hpp"
#include "app/remote_windows.hpp"
#include "shell/event_hub.hpp"
#include "shell/local_file_scope.hpp"
#include "shell/local_file_server.hpp"
#include "shell/main_loop_tasks.hpp"
#include "shell/outgoing_events.hpp"
#include "shell/page_restarts.hpp"
#include "shell/shell.hpp"
#include "shell/window_fit.hpp"

namespace tarvoni::shell {

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool remote = false;       // a remote page's window: no channel, no bridge, a data folder of its own
  std::string deferred_uri;  // its document, not loaded yet (`WindowSpec::load_after_painted`)
  std::string document_uri;  // the document it was made to show
  PageRestarts restarts;     // its page process's ends (page_process_restart.cpp)
};

// Drops a reference to a GTK, WebKit or JavaScriptCore object on the main thread: at once when
// called there, otherwise through the main loop. For the holders whose last copy may go in
// another thread (a command's reply, a scheme request worked on elsewhere).
void release_on_main(gpointer object, GDestroyNotify release);

// The work area of the monitor the window is on (a window not yet shown: the monitor it opens on).
WorkArea work_area_of(GtkWindow* window);
// Gives a window not yet shown the wanted size, or the size that fits its screen (window_fit.hpp);
// answers whether it had to shrink. The window's title bar, if it has one of ours, is set first.
bool size_for_screen(GtkWindow* window, const WindowSizing& wanted);
// The file chooser GTK shows in its own window (no desktop portal) sizes itself from the size it
// last had and the font, whatever the screen: once shown for `parent`, it is brought inside the
// work area of the parent's monitor, smaller where it has to be.
void fit_shown_file_chooser(GtkWindow* parent);

class ShellAppHandle : public app::AppHandle, public app::RemoteWindows {
 public:
  explicit ShellAppHandle(Shell& shell, std::filesystem::path resources)
      : shell_(shell), resources_(std::move(resources)) {}
  // Only the output root and folders the user approved join the scope at run time; the
  // configured entries were there from the start.
  Status allow_local_directory(const std::filesystem::path& folder) override {
    TRY_STATUS(check_local_directory(folder));
    return shell_.allow_local_directory(folder);
  }
  Status allow_local_file(const std::filesystem::path& file) override { return shell_.allow_local_file(file); }
  Status emit_all(std::string_view event, const Json& payload) override {
    return shell_.emit_all(std::string(event), payload);
  }
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    return shell_.emit_to(std::string(label), std::string(event), payload);
  }
  std::filesystem::path resource_dir() const override { return resources_; }

  // Windows: done on the main loop (shell_app_handle_windows.cpp).
  bool has_window(std::string_view label) override;
  Status create_window(const app::NewWindow& window) override;
  Status focus_window(std::string_view label) override;
  Status close_window(std::string_view label) override;
  void apply_window_theme(std::string_view label) override;
  void request_exit() override;
  Status create_remote_window(const app::RemoteWindow& window) override;
  Result<std::vector<app::WebCookie>> window_cookies(std::string_view label, std::string_view address) override;
  Status clear_window_data(std::string_view label) override;
  Status navigate_window(std::string_view label, std::string_view address) override;

 private:
  Shell& shell_;
  std::filesystem::path resources_;
};

struct Shell::Impl {
  Shell& owner;
  ShellConfig config;
  LocalFileScope scope;
  // Serves the scope's files over http for the media engine; started before the first window
  // (declared after the scope, so it stops before the scope goes away).
  std::unique_ptr<LocalFileServer> file_server;
  ShellAppHandle handle;
  GtkApplication* application = nullptr;
  WebKitWebContext* context = nullptr;
  std::map<std::string, ShellWindow> windows;  // main thread only
  EventHub events;                             // main thread only
  OutgoingEvents outgoing;
  // Expires when the shell goes: main-loop tasks and page answers still on their way then do
  // nothing.
  std::shared_ptr<void> alive_token = std::make_shared<int>(0);
  SetupHook setup;
  SecondLaunchHook second_launch;
  bool started = false;
  std::atomic<bool> closing{false};  // set once the application's loop has ended
  mutable std::mutex deep_link_mutex;
  std::optional<std::string> current_deep_link;
  GtkCssProvider* theme_css = nullptr;
  bool automation_main_handed_out = false;  // the driver's first browsing context is "main"
  int automation_windows = 0;               // windows opened for the driver since

  Impl(Shell& shell, ShellConfig cfg);

  // Window set-up (shell_windows.cpp).
  void create_context();
  Status create_window(const WindowSpec& spec);
  WebKitWebView* new_web_view(WebKitUserContentManager* content, const std::string& awaited_label);
  ShellWindow* find_window(const std::string& label);
  void forget_window(const std::string& label);
  // Closes one of our windows as its close button does (its page is asked first), also one never
  // shown, which GTK's own close leaves as it is.
  void close_page_window(ShellWindow& window);
  // With none of our windows on screen any more, the hidden ones go too: nothing could ever show
  // them, and the program ends with its last window.
  void close_hidden_windows_when_none_shown();

  // Page processes that end (page_process_restart.cpp): the page is loaded again, and the new page
  // is told once, when it listens for `kPageRestartedEvent`.
  void watch_page_process(ShellWindow& window);
  void restart_page(const std::string& label, WebKitWebProcessTerminationReason reason);
  void reload_page(const std::string& label);
  void tell_restarted_page(const std::string& label, const std::string& event);

  // Deferred documents (deferred_loads.cpp): awaited window's label -> windows waiting for it.
  std::map<std::string, std::vector<std::string>> loads_after_paint;
  void defer_load(ShellWindow& window, const std::string& uri, const std::string& after_label);
  // The awaited window finished loading a document: the waiting ones load once it has drawn it.
  void on_awaited_window_loaded(const std::string& label);
  // Starts the loads waiting for `label` (drawn, gone, never created, or past the limit).
  void start_loads_after(const std::string& label);
  // After the configured windows exist: loads that wait for a window that was never made start.
  void start_loads_of_missing_windows();
  void load_deferred_document(const std::string& label);

  // Schemes (page_scheme.cpp, local_file_scheme.cpp).
  void register_schemes();
  // Starts the local-file server (a failure leaves the pages with the local-file scheme).
  void start_file_server();
  // What the pages put before "/" and an encoded path to load a local file.
  std::string local_file_base() const;

  // The command channel (command_channel.cpp).
  void attach_command_channel(ShellWindow& window);
  void deliver_event(const std::string& event, const Json& payload, const std::optional<std::string>& to_label);
  static std::string delivery_script(const EventHub::Delivery& delivery, const std::string& event, const Json& payload);

  // Events from any thread (event_delivery.cpp): queued, then run by the pages batch by batch.
  void queue_event(std::string event, Json payload, std::optional<std::string> to_label);
  void drain_outgoing_events();

  // Shell operations (shell_operations.cpp): answers now or later through `reply`.
  void run_shell_operation(const std::string& label, const std::string& operation, const Json& args,
                           CommandReply reply);

  // Files dragged onto the window (file_drop.cpp).
  void attach_file_drop(ShellWindow& window);

  // Automation (shell_automation.cpp).
  void enable_automation();
};

}  // namespace tarvoni::shell
