#pragma once
// Small helpers for answering a request of one of the shell's schemes.
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvoni::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Answers with bytes held in memory.
void respond_with_bytes(WebKitURISchemeRequest* request, int status, const char* reason,
                        const std::string& content_type, std::string body, const HeaderList& headers);
// Answers with a stream of `length` bytes.
void respond_with_stream(WebKitURISchemeRequest* request, int status, const char* reason,
                         const std::string& content_type, GInputStream* stream, gint64 length,
                         const HeaderList& headers);

// The content type of a file by its name ("application/octet-stream" when unknown).
std::string content_type_for(const std::string& file_name);

}  // namespace tarvoni::shell
