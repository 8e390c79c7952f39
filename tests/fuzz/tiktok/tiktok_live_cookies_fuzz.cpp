// The cookies the TikTok Live login reads from its web view, picked as the login picks them, stored
// in the protected session file when they hold a session, and read back into the manager's
// command. With the first byte's top bit set, the rest is Set-Cookie header values from TikTok's
// site, one a line, made into cookies by libsoup (as the web view's cookie jar does) and read as
// the shell reads the cookie manager's answer; otherwise one cookie a line with tab-separated
// fields: name, value, domain, path (a missing or "-" field is absent), secure ("1", "0", else
// absent), expires (a whole number, else absent).
#include <cstdlib>

#include <libsoup/soup.h>
#include <string>
#include <vector>

#include "app/remote_windows.hpp"
#include "core/utf8.hpp"
#include "fuzz/protected_record.hpp"
#include "shell/web_cookies.hpp"
#include "tiktok/tiktok_live_login.hpp"
#include "tiktok/tiktok_live_session.hpp"

using namespace tarvoni;

namespace {

std::optional<std::string> field(const std::vector<std::string_view>& fields, std::size_t at) {
  if (at >= fields.size() || fields[at] == "-") return std::nullopt;
  return std::string(fields[at]);
}

std::optional<std::int64_t> whole_number(std::optional<std::string> text) {
  if (!text || text->empty() || text->size() > 18) return std::nullopt;
  std::int64_t value = 0;
  bool negative = false;
  std::string_view digits = *text;
  if (digits.front() == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::vector<app::WebCookie> cookies_from(std::string_view text) {
  std::vector<app::WebCookie> cookies;
  for (const auto line : fuzz::split(text, '\n')) {
    if (line.empty()) continue;
    const auto fields = fuzz::split(line, '\t');
    app::WebCookie cookie;
    cookie.name = field(fields, 0).value_or("");
    cookie.value = field(fields, 1).value_or("");
    cookie.domain = field(fields, 2);
    cookie.path = field(fields, 3);
    if (const auto secure = field(fields, 4); secure == "1" || secure == "0") cookie.secure = *secure == "1";
    cookie.expires = whole_number(field(fields, 5));
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

std::vector<app::WebCookie> cookies_from_headers(std::string_view text) {
  static GUri* const origin = g_uri_parse("https://www.tiktok.com/", G_URI_FLAGS_NONE, nullptr);
  GList* list = nullptr;
  for (const auto line : fuzz::split(text, '\n')) {
    if (SoupCookie* cookie = soup_cookie_parse(std::string(line).c_str(), origin)) list = g_list_prepend(list, cookie);
  }
  list = g_list_reverse(list);
  auto cookies = shell::web_cookies_from_soup(list);
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  return cookies;
}

bool all_text_is_utf8(const std::vector<tiktok::StoredCookie>& cookies) {
  for (const auto& cookie : cookies)
    for (const auto* text : {&cookie.name, &cookie.value, &cookie.domain, &cookie.path})
      if (!is_valid_utf8(*text)) return false;
  return true;
}

}  // namespace

// libsoup's Set-Cookie parser leaks the Domain text of a cookie it refuses for its domain (26
// bytes for "Domain=.tiktok.com: x"); that is libsoup's own, and the program never parses cookies
// itself (the web view's network process does), so the leak checker passes over libsoup. Full
// stacks on allocation let it see the libsoup frames.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsoup-3.0.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzz::protected_folder();
  const auto text = fuzz::as_text(data, size);
  const bool headers = !text.empty() && (static_cast<unsigned char>(text.front()) & 0x80) != 0;
  const auto cookies = headers ? cookies_from_headers(text.substr(1)) : cookies_from(text);
  const auto picked = tiktok::collect_tiktok_cookies(cookies);
  for (const auto& cookie : picked) {
    if (cookie.value.empty() || cookie.path.empty()) std::abort();
    if (!tiktok::filter_tiktok_cookie(cookie.domain)) std::abort();
  }
  const auto session = tiktok::signed_in_tiktok_cookies(cookies);
  if (!session) return 0;
  if (session->size() != picked.size()) std::abort();

  const auto saved = tiktok::save_tiktok_live_session(*session, 1'700'000'000);
  if (!saved) {
    // Only a text that cannot be written as JSON stops the store.
    if (all_text_is_utf8(*session)) std::abort();
    return 0;
  }
  // Read back, the manager gets every cookie as it was picked.
  const Json command = tiktok::build_set_tiktok_session_command();
  const Json& sent = command["cookies"];
  if (!sent.is_array() || sent.size() != session->size()) std::abort();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& cookie = (*session)[i];
    if (sent[i]["name"] != cookie.name || sent[i]["value"] != cookie.value || sent[i]["domain"] != cookie.domain ||
        sent[i]["path"] != cookie.path || sent[i]["secure"] != cookie.secure)
      std::abort();
  }
  (void)to_compact_json(command);
  if (tiktok::load_tiktok_live_session()["connected"] != true) std::abort();
  return 0;
}
