#pragma once
// The program's version as it reports it, "major.minor.patch". Its own file, holding nothing
// else, so that the end-to-end update test's programs can link another version in its place.
#include <string_view>

namespace tarvoni::app {

std::string_view program_version();

}  // namespace tarvoni::app
