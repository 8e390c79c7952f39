#pragma once
// Everything the shell is built with. The run function fills it from the application context
// and the command dispatcher; the shell itself knows nothing of commands or of the context's
// types.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::shell {

struct WindowSpec {
  std::string label;
  std::string title;
  std::string document;  // path in the embedded table, e.g. "index.html"
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool visible = true;
  bool maximized = false;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool centered = true;
  bool dark = true;
  // When set: the window's document loads only once the window with this label has drawn its
  // own loaded document, so that a hidden window's start-up work does not compete with the window
  // the user is looking at. It loads at once when this window is shown first, and when the other
  // window goes, never existed or has not drawn within a limit.
  std::string load_after_painted;
  // False: the view draws without WebKit's GPU compositor (hardware acceleration policy "never").
  // Under a software GL a composited page holds its layers, surfaces and the rasteriser's state,
  // about 100 MB of its page process; a simple window does not need them.
  bool gpu_compositing = true;
};

// One file of the embedded interface, decompressed.
struct EmbeddedFile {
  std::string bytes;
  std::string content_type;
};

// Answers an interface command with the compact JSON text of its value (text, so that records
// keep their field order) or with the error text; may be called from any thread, exactly once.
using CommandReply = std::function<void(Result<std::string>)>;
using CommandHandler = std::function<void(const std::string& command, const Json& args, const std::string& window_label,
                                          CommandReply reply)>;

// The window grant: may the window with this label run this shell operation (with these
// arguments, for the operations whose grant carries limits)? The refusal text is answered as is.
using GrantCheck = std::function<Status(std::string_view operation, std::string_view window_label, bool own_document,
                                        const Json& args)>;

struct ShellConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::vector<WindowSpec> windows;
  std::string content_security_policy;
  std::vector<std::filesystem::path> local_file_scope;
  std::vector<std::string> deep_link_schemes;
  std::function<std::optional<EmbeddedFile>(std::string_view path)> embedded_file;
  GrantCheck check_operation;
  CommandHandler handle_command;
  std::vector<std::uint8_t> icon_rgba;  // 16 x 16 RGBA, or empty
  std::filesystem::path website_data_dir;
  std::filesystem::path website_cache_dir;
  std::filesystem::path resource_dir;
  bool automation = false;
  // Automated runs only: when this file exists, the next file dialog is not shown; the file's JSON
  // (a path, a list of paths, or null for "cancelled") is its answer, and the file is removed.
  std::optional<std::filesystem::path> dialog_answer_file;
};

}  // namespace tarvoni::shell
