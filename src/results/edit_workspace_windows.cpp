/*
 * Opens, focuses and closes editor windows by a label computed from the editor id. Both window
 * functions compute the label first, so a malformed id fails before the app is asked anything. The
 * app's own window list is the only state: nothing here remembers which editors are open.
 */
#include "results/edit_workspace_windows.hpp"

#include <optional>

#include "core/utf8.hpp"

namespace tarvoni::results {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The 32 digits of a hyphenated UUID (8-4-4-4-12), or nothing.
std::optional<std::string> hyphenated_digits(std::string_view text) {
  // 36 is 32 digits plus 4 hyphens, so a text that passes the loop yields exactly 32 digits.
  if (text.size() != 36) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 8+1+4 = 13, 18 and 23.
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place) {
      if (text[i] != '-') return std::nullopt;
    } else if (is_hex_digit(text[i])) {
      digits.push_back(text[i]);
    } else {
      return std::nullopt;
    }
  }
  return digits;
}

// The length picks the one form to try: 38 is 36 plus two braces, 45 is the 9-character prefix
// plus 36. Braces around 32 bare digits make 34 and match nothing.
std::optional<std::string> uuid_digits(std::string_view id) {
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  if (id.size() == 32) {
    for (char c : id) {
      if (!is_hex_digit(c)) return std::nullopt;
    }
    return std::string(id);
  }
  if (id.size() == 36) return hyphenated_digits(id);
  if (id.size() == 38 && id.front() == '{' && id.back() == '}') return hyphenated_digits(id.substr(1, 36));
  if (id.size() == 45 && id.starts_with(kUrnPrefix)) return hyphenated_digits(id.substr(kUrnPrefix.size()));
  return std::nullopt;
}

}  // namespace

Result<std::string> editor_window_label(std::string_view editor_id) {
  auto digits = uuid_digits(editor_id);
  if (!digits) return fail(std::string(kInvalidEditorId));
  // Lower case is applied last, so "AB..." and "ab..." give one label.
  return "editor-" + ascii_lower(*digits);
}

Status open_edit_workspace_window(app::AppHandle& app, std::string_view editor_id) {
  const std::string label = TRY(editor_window_label(editor_id));
  if (app.has_window(label)) {
    (void)app.focus_window(label);  // a refused focus request is not the user's problem
    return {};
  }
  app::NewWindow window;
  window.label = label;
  window.title = "Tarvoni Edit Workspace";
  window.document = "index.html";
  window.width = 1440;
  window.height = 900;
  window.min_width = 1100;
  window.min_height = 700;
  window.centered = true;
  window.resizable = true;
  if (auto created = app.create_window(window); !created)
    return fail(created.error().context("Edit Workspace tidak dapat dibuka: "));
  // The theme is applied by label, so it comes after the window has been created.
  app.apply_window_theme(label);
  return {};
}

Status close_edit_workspace_window(app::AppHandle& app, std::string_view editor_id) {
  const std::string label = TRY(editor_window_label(editor_id));
  if (!app.has_window(label)) return {};
  return app.close_window(label);
}

}  // namespace tarvoni::results
