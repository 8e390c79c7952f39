/*
 * Reads the dialog options in two steps: the plain members are all checked for type before one of
 * them is taken, then the filters are checked and taken one by one. The first wrong type ends the
 * reading with a refusal naming the member, and nothing read so far is returned. Missing or null
 * options give the defaults.
 */
#include "shell/dialog_options.hpp"

namespace tarvoni::shell {

Result<DialogOptions> read_dialog_options(const std::string& operation, const Json& args) {
  auto refused = [&](const std::string& member, const char* kind) {
    return fail("invalid args `options` for command `" + operation + "`: `" + member + "` must be " + kind);
  };
  DialogOptions options;
  auto given = args.find("options");
  if (given == args.end() || given->is_null()) return options;
  if (!given->is_object()) return refused("options", "an object");

  // Each member: absent or null, or of its one type.
  auto member = [&](const char* key) -> const Json* {
    // The pointer leads into args and is valid only as long as that value is; nullptr stands for
    // both absent and JSON null.
    auto it = given->find(key);
    return it == given->end() || it->is_null() ? nullptr : &*it;
  };
  // These checks come before the reads below because get throws on a value of another type.
  for (const char* key : {"title", "defaultPath"}) {
    if (const Json* value = member(key); value && !value->is_string()) return refused(key, "a text");
  }
  for (const char* key : {"multiple", "directory"}) {
    if (const Json* value = member(key); value && !value->is_boolean()) return refused(key, "true or false");
  }
  if (const Json* value = member("title")) options.title = value->get<std::string>();
  if (const Json* value = member("defaultPath")) options.default_path = value->get<std::string>();
  if (const Json* value = member("multiple")) options.multiple = value->get<bool>();
  if (const Json* value = member("directory")) options.directory = value->get<bool>();

  if (const Json* filters = member("filters")) {
    if (!filters->is_array()) return refused("filters", "a list of filters");
    for (std::size_t i = 0; i < filters->size(); ++i) {
      const Json& entry = (*filters)[i];
      // The position goes into the refusal: a number among the second filter's extensions is
      // reported as filters[1].extensions.
      const std::string at = "filters[" + std::to_string(i) + "]";
      if (!entry.is_object()) return refused(at, "an object");
      DialogFilter filter;
      auto name = entry.find("name");
      if (name == entry.end() || !name->is_string()) return refused(at + ".name", "a text");
      filter.name = name->get<std::string>();
      auto extensions = entry.find("extensions");
      if (extensions == entry.end() || !extensions->is_array()) return refused(at + ".extensions", "a list of texts");
      // An empty list passes and leaves the filter without extensions.
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) return refused(at + ".extensions", "a list of texts");
        filter.extensions.push_back(extension.get<std::string>());
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

}  // namespace tarvoni::shell
