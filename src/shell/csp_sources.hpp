#pragma once
// Adds a source to directives of a content security policy ("a b; img-src 'self'" becomes
// "a b; img-src 'self' <source>"), for origins that are only known at run time.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvoni::shell {

// A directive named in `directives` gets `source` at its end unless it already lists it; a
// directive the policy lacks is not added (its fallback stays as it is); the rest is unchanged.
std::string with_source(std::string_view policy, std::initializer_list<std::string_view> directives,
                        std::string_view source);

}  // namespace tarvoni::shell
