#pragma once
// The shell's own URI schemes (named once, in the application context): the page scheme serves
// the embedded interface, the local-file scheme serves files of the local-file scope. Both use
// the host "localhost".
#include <string_view>

#include "context/schemes.hpp"

namespace tarvoni::shell {

inline constexpr std::string_view kPageScheme = context::kPageScheme;
inline constexpr std::string_view kPageOrigin = "tarvoni://localhost";
inline constexpr std::string_view kLocalFileScheme = context::kFileScheme;
inline constexpr std::string_view kLocalFileOrigin = "tarvoni-file://localhost";
// The name of the command channel's script message handler.
inline constexpr std::string_view kCommandChannel = "tarvoni";

static_assert(kPageOrigin.starts_with(kPageScheme) && kPageOrigin.substr(kPageScheme.size()).starts_with("://"));
static_assert(kLocalFileOrigin.starts_with(kLocalFileScheme) &&
              kLocalFileOrigin.substr(kLocalFileScheme.size()).starts_with("://"));

// True for an address of a document served by the page scheme.
bool is_page_scheme_uri(std::string_view uri);

}  // namespace tarvoni::shell
