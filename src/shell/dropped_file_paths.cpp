/*
 * Turns a dropped URI list into local paths: GLib splits the list and decodes each URI, and a path
 * is kept only if it passes all the checks in the loop.
 */
#include "shell/dropped_file_paths.hpp"

#include <glib.h>

#include "core/utf8.hpp"

namespace tarvoni::shell {

namespace {

// A file URI's host may be empty, "localhost" or this machine's own name.
bool names_this_machine(const gchar* host) {
  return host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0 ||
         g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

}  // namespace

std::vector<std::string> dropped_file_paths(std::string_view uri_list) {
  std::vector<std::string> paths;
  // The view need not end in a NUL, which GLib's parser relies on.
  std::string text(uri_list);
  gchar** uris = g_uri_list_extract_uris(text.c_str());
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* host = nullptr;
    // Null for a malformed URI or another scheme; g_free accepts null, so both frees below run for
    // each entry.
    gchar* path = g_filename_from_uri(*uri, &host, nullptr);
    if (path && names_this_machine(host) && g_path_is_absolute(path) && is_valid_utf8(path)) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace tarvoni::shell
