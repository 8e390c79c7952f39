#pragma once
// What a launch's command line says to the deep-link handler: the program path comes first and
// is skipped; the handler acts only when exactly one argument remains and it is an address whose
// scheme is one of the program's deep-link schemes.
#include <optional>
#include <string>
#include <vector>

namespace tarvoni::shell {

std::optional<std::string> deep_link_from_arguments(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& schemes);

}  // namespace tarvoni::shell
