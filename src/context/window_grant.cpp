/*
 * Decides whether a window may run a shell operation, open an address or open a path, and answers
 * with success or a refusal message. The three checks keep no state and do not call one another:
 * the operation check sees only the name, the window and the document, so an address or path needs
 * its own check. Whatever matches no rule is refused.
 */
#include "context/window_grant.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "context/app_context.hpp"
#include "core/path_containment.hpp"

namespace tarvoni::context {

namespace fs = std::filesystem;

namespace {

// The operations every granted window may use. Operations the interface never calls are left out.
constexpr std::array<std::string_view, 42> kGrantedOperations = {
    // Basic set: program information, events, window and web-view queries.
    "plugin:app|version", "plugin:app|name", "plugin:app|identifier", "plugin:app|bundle_type", "plugin:event|listen",
    "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to", "plugin:window|get_all_windows",
    "plugin:window|title", "plugin:window|inner_size", "plugin:window|outer_size", "plugin:window|inner_position",
    "plugin:window|outer_position", "plugin:window|scale_factor", "plugin:window|current_monitor",
    "plugin:window|primary_monitor", "plugin:window|available_monitors", "plugin:window|cursor_position",
    "plugin:window|theme", "plugin:window|is_maximized", "plugin:window|is_minimized", "plugin:window|is_visible",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_decorated",
    "plugin:window|is_resizable", "plugin:window|internal_toggle_maximize",
    // Window actions: close, maximise, show; every other action is refused.
    "plugin:window|close", "plugin:window|maximize", "plugin:window|show",
    // Dialogs.
    "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message", "plugin:dialog|ask", "plugin:dialog|confirm",
    // Deep links, file drag, opener.
    "plugin:deep-link|get_current", "plugin:drag|start_drag", "plugin:opener|open_url", "plugin:opener|open_path",
    "plugin:opener|reveal_item_in_dir", "plugin:window|is_closable"};

// Editor windows match by prefix, so any text may follow it; the main and splash labels must match
// in full.
bool is_granted_window(std::string_view label) {
  return label.starts_with(kEditorLabelPrefix) || label == kMainWindowLabel || label == kSplashWindowLabel;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The path made absolute, with symbolic links of its existing part resolved and "." and ".."
// applied.
std::optional<fs::path> resolved(const fs::path& path) {
  // The error_code overloads turn a failure into an empty result instead of an exception.
  // weakly_canonical accepts a path whose last parts do not exist, and a relative path starts from
  // the working directory.
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  fs::path canonical = fs::weakly_canonical(absolute.lexically_normal(), ec);
  if (ec) return std::nullopt;
  return canonical.lexically_normal();
}

}  // namespace

Status check_shell_operation(std::string_view operation, std::string_view window_label, bool own_document) {
  if (!own_document) return fail(std::string(operation) + " not allowed: the document is not one of the program's own");
  if (!is_granted_window(window_label))
    return fail(std::string(operation) + " not allowed on window " + std::string(window_label));
  // The match is exact and case-sensitive, so a new operation stays refused until its full name is
  // in the list.
  if (std::find(kGrantedOperations.begin(), kGrantedOperations.end(), operation) == kGrantedOperations.end())
    return fail(std::string(operation) + " not allowed on window " + std::string(window_label));
  return {};
}

Status check_open_url(std::string_view url) {
  const auto colon = url.find(':');
  std::string scheme = colon == std::string_view::npos ? std::string() : lower(url.substr(0, colon));
  const bool valid = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                     std::all_of(scheme.begin(), scheme.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                     });
  if (valid && (scheme == "mailto" || scheme == "tel" || scheme == "http" || scheme == "https")) return {};
  return fail("Not allowed to open url " + std::string(url));
}

Status check_open_path(std::string_view path, const std::vector<fs::path>& roots) {
  const auto refused = [&] { return fail("Not allowed to open path " + std::string(path)); };
  // A null character would end the path early wherever it is handed on as a C string, so the path
  // checked and the path opened could differ.
  if (path.empty() || path.find('\0') != std::string_view::npos) return refused();
  const auto target = resolved(fs::path(path));
  if (!target) return refused();
  for (const auto& root : roots) {
    if (root.empty()) continue;
    const auto base = resolved(root);
    // Both sides went through resolved, so they are compared in the same form: with root
    // "/data/out", the path "/data/out/../x" has become "/data/x" and lies outside. A root that
    // cannot be resolved is passed over and the next one tried.
    if (base && path_is_within(*target, *base)) return {};
  }
  return refused();
}

}  // namespace tarvoni::context
