#pragma once
// The script that puts window.__TARVONI_SHELL__ into every document of the page scheme. A local
// file's address is `local_file_base`, "/" and the path encoded as one URI component.
#include <string>
#include <string_view>

namespace tarvoni::shell {

std::string host_bridge_script(std::string_view window_label, std::string_view local_file_base);

}  // namespace tarvoni::shell
