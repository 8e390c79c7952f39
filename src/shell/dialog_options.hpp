#pragma once
// The options of the file dialogs (plugin:dialog|open and |save), read and type-checked before any
// dialog is built: a page that sends a wrong type gets the refusal text, never a crash.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
  bool multiple = false;   // open only
  bool directory = false;  // open only
};

// `args` is the operation's arguments ({"options": {...}}, options optional; null members are
// absent). Refusal: "invalid args `options` for command `<operation>`: `<member>` must be <kind>".
Result<DialogOptions> read_dialog_options(const std::string& operation, const Json& args);

}  // namespace tarvoni::shell
