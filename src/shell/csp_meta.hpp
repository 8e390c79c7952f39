#pragma once
// Puts the content security policy into an HTML document as
// <meta http-equiv="Content-Security-Policy" content="...">, first thing inside <head>, so the
// policy is in force before any script or style of the document loads. The page scheme also
// sends it as a response header; the meta element keeps it with the document if that is saved.
#include <string>
#include <string_view>

namespace tarvoni::shell {

std::string with_csp_meta(std::string_view html, std::string_view policy);

}  // namespace tarvoni::shell
