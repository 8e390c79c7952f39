#pragma once
// Windows that show a remote page (a sign-in page of another site), as far as subsystems may ask
// for them. The shell's application handle offers them besides AppHandle; `remote_windows_of`
// finds them there (a program without windows has none).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

// A window showing a remote page (a sign-in page of another site): a web view with a data folder
// of its own, and nothing of the program's: no command channel, no host object, no shell
// operation, no local files.
struct RemoteWindow {
  std::string label;
  std::string title;
  std::string address;
  std::filesystem::path data_dir;
  int width = 480;
  int height = 760;
};

// One cookie of a web view, as its cookie store reports it.
struct WebCookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::optional<bool> secure;
  std::optional<std::int64_t> expires;  // Unix seconds; nothing for a session cookie
};

class RemoteWindows {
 public:
  virtual ~RemoteWindows() = default;
  // Created and shown; asked for the cookies its web view would send to an address; cleared of
  // all browsing data; sent to another address. The work is done on the main loop.
  virtual Status create_remote_window(const RemoteWindow& window) = 0;
  virtual Result<std::vector<WebCookie>> window_cookies(std::string_view label, std::string_view address) = 0;
  virtual Status clear_window_data(std::string_view label) = 0;
  virtual Status navigate_window(std::string_view label, std::string_view address) = 0;
};

// The remote windows of the running program, or nothing.
inline RemoteWindows* remote_windows_of(AppHandle& app) { return dynamic_cast<RemoteWindows*>(&app); }

}  // namespace tarvoni::app
