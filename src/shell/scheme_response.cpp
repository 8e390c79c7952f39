#include "shell/scheme_response.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace tarvoni::shell {

void respond_with_stream(WebKitURISchemeRequest* request, int status, const char* reason,
                         const std::string& content_type, GInputStream* stream, gint64 length,
                         const HeaderList& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  soup_message_headers_set_content_length(soup_headers, length);
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_with_bytes(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& content_type,
                        std::string body, const HeaderList& headers) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  respond_with_stream(request, status, reason, content_type, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                      headers);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string content_type_for(const std::string& file_name) {
  static const std::map<std::string, std::string> known = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"}, {"json", "application/json"}, {"svg", "image/svg+xml"},
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"ico", "image/x-icon"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
      {"ttf", "font/ttf"}, {"otf", "font/otf"}, {"wasm", "application/wasm"}, {"txt", "text/plain; charset=utf-8"},
      {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"mov", "video/quicktime"}, {"webm", "video/webm"},
      {"mkv", "video/x-matroska"}, {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
      {"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"opus", "audio/ogg"}, {"flac", "audio/flac"},
  };
  auto dot = file_name.rfind('.');
  if (dot != std::string::npos) {
    std::string extension = file_name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (auto it = known.find(extension); it != known.end()) return it->second;
  }
  return "application/octet-stream";
}

}  // namespace tarvoni::shell
