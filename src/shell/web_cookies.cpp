/*
 * Copies libsoup cookies into plain records, so the result holds no pointers into libsoup's
 * memory.
 */
#include "shell/web_cookies.hpp"

#include <libsoup/soup.h>

namespace tarvoni::shell {

namespace {

std::optional<std::string> non_empty(const char* text) {
  if (!text || !*text) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::vector<app::WebCookie> web_cookies_from_soup(GList* cookies) {
  std::vector<app::WebCookie> records;
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    app::WebCookie copy;
    // A std::string cannot be built from a null pointer, so a missing name or value becomes empty
    // text.
    copy.name = soup_cookie_get_name(cookie) ? soup_cookie_get_name(cookie) : "";
    copy.value = soup_cookie_get_value(cookie) ? soup_cookie_get_value(cookie) : "";
    copy.domain = non_empty(soup_cookie_get_domain(cookie));
    copy.path = non_empty(soup_cookie_get_path(cookie));
    copy.secure = soup_cookie_get_secure(cookie) != FALSE;
    // Kept as Unix seconds; a null date leaves the field at its default.
    if (GDateTime* expires = soup_cookie_get_expires(cookie)) copy.expires = g_date_time_to_unix(expires);
    records.push_back(std::move(copy));
  }
  return records;
}

}  // namespace tarvoni::shell
