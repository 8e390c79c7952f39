#pragma once
// The program's web-view shell over GTK 3 and WebKitGTK: one GtkApplication (single instance,
// command lines of later launches forwarded), windows by label, one shared web context with a
// persistent website-data folder, the page and local-file schemes, the command channel and the
// events. Window methods are for the main thread; emit_* and allow_local_directory may be
// called from any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/remote_windows.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell_config.hpp"

namespace tarvoni::shell {

class Shell {
 public:
  // Runs once on the main thread when the configured windows exist.
  using SetupHook = std::function<void(Shell&)>;
  // A later launch of the program: its arguments (the program path first) and working folder.
  using SecondLaunchHook = std::function<void(Shell&, const std::vector<std::string>&, const std::string&)>;

  explicit Shell(ShellConfig config);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  void on_setup(SetupHook hook);
  void on_second_launch(SecondLaunchHook hook);

  // Runs the application until its last window closes; the exit code of the loop. The command
  // line is the process's (the program path first, the automation flag already taken out).
  int run(const std::vector<std::string>& arguments);
  // True once run() has ended: events and answers reach no page any more (they are dropped).
  bool closing() const;

  bool has_window(const std::string& label) const;
  // A further window after start-up; a label already in use is refused.
  Status create_window(const WindowSpec& spec);
  std::vector<std::string> window_labels() const;
  Status show_window(const std::string& label);
  Status close_window(const std::string& label);
  Status maximize_window(const std::string& label);
  Status unminimize_window(const std::string& label);
  Status focus_window(const std::string& label);
  // Windows of a remote page (remote_windows.cpp): a web context and data folder of their own,
  // no command channel, no host object; main thread only, answers of the web view through `done`.
  Status create_remote_window(const app::RemoteWindow& window);
  void window_cookies(const std::string& label, const std::string& address,
                      std::function<void(Result<std::vector<app::WebCookie>>)> done);
  void clear_window_data(const std::string& label, std::function<void(Status)> done);
  Status navigate_window(const std::string& label, const std::string& address);
  // Dark caption, border and caption text colours of the program's theme.
  void apply_window_theme(const std::string& label);

  // A later launch that reached this program some other way than through the application's
  // registration (the instance lock without a session bus): handled like one, on the main loop.
  // Any thread.
  void hand_over_launch(std::vector<std::string> arguments, std::string working_folder);

  // Deep links: the first launch's link (if any) and each later one.
  void handle_deep_link_arguments(const std::vector<std::string>& arguments);
  std::optional<std::vector<std::string>> current_deep_links() const;

  Status emit_all(const std::string& event, const Json& payload);
  Status emit_to(const std::string& label, const std::string& event, const Json& payload);
  Status allow_local_directory(const std::filesystem::path& folder);
  Status allow_local_file(const std::filesystem::path& file);

  app::AppHandle& app_handle();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvoni::shell
