#pragma once
// The fixed configuration the shell runs the program with: identity, the two windows that exist
// from the start, the content security policy, the local-file scope, the deep-link schemes, the
// default window icon and the embedded interface files. Built once, before any window opens, and
// read-only afterwards (the shell widens its own copy of the local-file scope at run time).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_files.hpp"
#include "context/schemes.hpp"
#include "core/result.hpp"

namespace tarvoni::context {

inline constexpr std::string_view kIdentifier = "com.obrelu.zedodavivir";
inline constexpr std::string_view kProductName = "Tarvoni";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kSplashWindowLabel = "splash";
inline constexpr std::string_view kEditorLabelPrefix = "editor-";

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // after "-", empty when none
  std::string build;  // after "+", empty when none
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

// "MAJOR.MINOR.PATCH[-pre][+build]", numbers without leading zeros.
Result<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name;  // "zedodavivir"
  SemVer version;
  std::string authors;      // "OBRELU"
  std::string description;  // "Tarvoni local Linux highlight clip generator"
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct WindowConfig {
  std::string label;
  std::string document;  // embedded file, "index.html" / "splash.html"
  std::string title;
  Size size;
  std::optional<Size> min_size;
  bool centered = true;
  bool visible = true;
  bool maximized = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;  // title bar and borders
  bool always_on_top = false;
  bool shadow = true;
  bool focus = true;
  bool drag_drop = true;
  bool dark_theme = true;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool zoom_hotkeys = false;
  // Label of the window whose first drawn document this one's document waits for (empty: it
  // loads at once). See `shell::WindowSpec::load_after_painted`.
  std::string load_after_painted;
  // Drawn through WebKit's GPU compositor (its page's layers and surfaces); see
  // `shell::WindowSpec::gpu_compositing`.
  bool gpu_compositing = true;
  bool browser_extensions = false;
  bool incognito = false;
  bool link_previews = true;
  bool autofill = true;
  bool use_https_scheme = false;
};

struct WindowIcon {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct AppContext {
  std::string identifier;    // kIdentifier
  std::string product_name;  // kProductName
  PackageInfo package;
  std::vector<WindowConfig> windows;  // "main", then "splash"
  std::string content_security_policy;
  // Initial local-file scope: everything below each folder (output root, cache folder).
  std::vector<std::filesystem::path> local_file_scope;
  // Where "open a path" may reach: the output root and the program's data folder.
  std::vector<std::filesystem::path> open_path_roots;
  std::vector<std::string> deep_link_schemes;  // {"zedodavivir"}
  WindowIcon default_icon;
  const EmbeddedAssets* assets = nullptr;

  const WindowConfig* window(std::string_view label) const;
};

// The production policy, directives in order, separated by "; ".
std::string content_security_policy();
// The development policy (development server origin added).
std::string development_content_security_policy();
// The policy an HTML document is served with: script-src extended by the script digests.
std::string document_content_security_policy(const std::string& policy, const EmbeddedAssets& assets);

// 16 x 16 RGBA, 1,024 bytes.
WindowIcon default_window_icon();

// The two configured windows, "main" then "splash".
std::vector<WindowConfig> configured_windows();

// The context built around a table of embedded files. Fails only when a folder of the scope
// cannot be resolved ("unknown path") or the version does not parse.
Result<AppContext> generated_context(const EmbeddedAssets& assets);

}  // namespace tarvoni::context
