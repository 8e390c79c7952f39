/*
 * Builds the answer to a scheme request. Bytes in memory are wrapped in a stream and take the same
 * path as a stream the caller brings, so status, type, headers and length are set in one place.
 */
#include "shell/scheme_response.hpp"

#include "core/media_types.hpp"

namespace tarvoni::shell {

void respond_with_stream(WebKitURISchemeRequest* request, int status, const char* reason,
                         const std::string& content_type, GInputStream* stream, gint64 length,
                         const HeaderList& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  // Set after the loop, so it replaces any Content-Length among the caller's headers.
  soup_message_headers_set_content_length(soup_headers, length);
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_with_bytes(WebKitURISchemeRequest* request, int status, const char* reason,
                        const std::string& content_type, std::string body, const HeaderList& headers) {
  // The body moves to the heap because the stream may be read after this function has returned;
  // the free function deletes it with the last reference to the bytes.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  respond_with_stream(request, status, reason, content_type, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                      headers);
  // Drops only the references made here; the response keeps the stream, and the stream keeps the
  // bytes.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string content_type_for(const std::string& file_name) {
  std::string type(media_type_for(file_name));
  // So text/html becomes "text/html; charset=utf-8", while an image type stays as it is.
  if (type.starts_with("text/")) type += "; charset=utf-8";
  return type;
}

}  // namespace tarvoni::shell
