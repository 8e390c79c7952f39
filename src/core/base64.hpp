#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tarvoni {

std::string base64_encode(std::string_view bytes);                       // standard, padded
std::string base64url_encode(std::string_view bytes, bool pad = false);  // URL-safe alphabet
std::optional<std::string> base64_decode(std::string_view text);         // standard, padding optional
std::optional<std::string> base64url_decode(std::string_view text);      // URL-safe, padding optional

}  // namespace tarvoni
