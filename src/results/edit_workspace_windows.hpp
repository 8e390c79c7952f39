#pragma once
// Edit Workspace windows: one per edited item, found by a label made from the editor id the
// main window gives it, so that every spelling of one UUID reaches the same window.
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

inline constexpr std::string_view kInvalidEditorId = "ID editor tidak valid.";

// "editor-" and the UUID's 32 hexadecimal digits in lower case, from 32 digits, the hyphenated
// 8-4-4-4-12 form, that form in braces, or behind "urn:uuid:"; kInvalidEditorId otherwise.
Result<std::string> editor_window_label(std::string_view editor_id);

// Brings the id's window to the front, or creates it ("Edit Workspace tidak dapat dibuka: <error>").
Status open_edit_workspace_window(app::AppHandle& app, std::string_view editor_id);

// Asks the id's window to close, as its close button does; no window is no failure.
Status close_edit_workspace_window(app::AppHandle& app, std::string_view editor_id);

}  // namespace tarvoni::results
