#pragma once
// The script that puts window.__TARVONI_SHELL__ into every document of the page scheme.
#include <string>
#include <string_view>

namespace tarvoni::shell {

std::string host_bridge_script(std::string_view window_label);

}  // namespace tarvoni::shell
