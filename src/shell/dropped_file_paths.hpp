#pragma once
// Files dropped onto a window arrive as a text/uri-list (RFC 2483: one URI a line, CRLF or LF
// line ends, "#" comment lines). The page hears the local paths of its file URIs.
#include <string>
#include <string_view>
#include <vector>

namespace tarvoni::shell {

// The local paths of the list's file URIs, in order. A URI of another scheme, a file URI naming
// another host, a malformed one (bad escape, escaped "/", a fragment) and a path that is not UTF-8
// are left out.
std::vector<std::string> dropped_file_paths(std::string_view uri_list);

}  // namespace tarvoni::shell
