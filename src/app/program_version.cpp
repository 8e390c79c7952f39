/*
 * Supplies the version as a view of a string literal, valid throughout the run.
 */
#include "app/program_version.hpp"

namespace tarvoni::app {

std::string_view program_version() { return "2.0.3"; }

}  // namespace tarvoni::app
