#pragma once
// The cookies a remote window's cookie manager answers (libsoup's cookies), as the program's own
// records: an empty domain or path is absent, a cookie without an expiry a session cookie.
#include <vector>

#include <glib.h>

#include "app/remote_windows.hpp"

namespace tarvoni::shell {

// `cookies` is a list of SoupCookie, left to the caller.
std::vector<app::WebCookie> web_cookies_from_soup(GList* cookies);

}  // namespace tarvoni::shell
