#pragma once
// Which shell operations a window may use. Only the program's own documents get any; windows are
// matched by label ("editor-*", "main", "splash"); every other window (the TikTok Live login
// window, for one) gets nothing. Opening an address or a path has a limit of its own.
//
// Operations are named as the page calls them: "plugin:<group>|<operation>".
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvoni::context {

// Allowed, or the refusal message.
Status check_shell_operation(std::string_view operation, std::string_view window_label, bool own_document);

// Opening an address: only the schemes mailto, tel, http and https.
Status check_open_url(std::string_view url);

// Opening a path: only inside one of the roots (the root itself included), after the path has been
// made absolute and normalised; ".." can never climb out of a root.
Status check_open_path(std::string_view path, const std::vector<std::filesystem::path>& roots);

}  // namespace tarvoni::context
