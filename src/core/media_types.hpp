#pragma once
#include <string_view>

namespace tarvoni {

// The media type of a file by the extension of its last path component (letter case ignored);
// "application/octet-stream" when it is unknown or there is none.
std::string_view media_type_for(std::string_view path);

}  // namespace tarvoni
