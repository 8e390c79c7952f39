/*
 * Finds a media type by cutting the extension from the path, lowering its case and searching a
 * fixed table.
 */
#include "core/media_types.hpp"

#include <utility>

#include "core/utf8.hpp"

namespace tarvoni {

std::string_view media_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "a.d/readme" has its dot at 1 and slash at 3,
  // so no extension. Without the npos test on slash, "clip.mp4" would have none either, since npos
  // exceeds every index.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  // A trailing dot gives an empty extension, which matches no key.
  const std::string extension = ascii_lower(path.substr(dot + 1));
  // The views point at string literals, so a returned one outlives the call.
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},     {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"txt", "text/plain"},    {"json", "application/json"}, {"map", "application/json"},
      {"wasm", "application/wasm"}, {"svg", "image/svg+xml"}, {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},     {"webp", "image/webp"},       {"ico", "image/x-icon"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"mp4", "video/mp4"},         {"m4v", "video/mp4"},     {"mov", "video/quicktime"},   {"webm", "video/webm"},
      {"mkv", "video/x-matroska"},  {"mp3", "audio/mpeg"},    {"m4a", "audio/mp4"},         {"aac", "audio/aac"},
      {"wav", "audio/wav"},         {"ogg", "audio/ogg"},     {"opus", "audio/ogg"},        {"flac", "audio/flac"},
  };
  for (const auto& [key, type] : kTypes)
    if (extension == key) return type;
  return "application/octet-stream";
}

}  // namespace tarvoni
