#include "core/url.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url_view.hpp>

#include "core/utf8.hpp"

namespace tarvoni {
namespace {

// Characters that application/x-www-form-urlencoded leaves as they are.
constexpr boost::urls::grammar::lut_chars kFormChars(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-._");

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading and trailing C0 controls and spaces are dropped, as browsers do with a typed address.
std::string_view strip_controls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

bool has_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string form_decode(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  return utf8_lossy(percent_decode(plus_as_space));
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(form_decode(part), "");
    } else {
      pairs.emplace_back(form_decode(part.substr(0, eq)), form_decode(part.substr(eq + 1)));
    }
  }
  return pairs;
}

}  // namespace

std::optional<std::string> ParsedUrl::query_value(std::string_view key) const {
  for (const auto& [name, value] : query) {
    if (name == key) return value;
  }
  return std::nullopt;
}

Result<ParsedUrl> parse_url(std::string_view text) {
  text = strip_controls(text);
  if (!has_scheme(text)) return fail("relative URL without a base");
  auto parsed = boost::urls::parse_uri(boost::urls::string_view(text.data(), text.size()));
  if (!parsed) return fail("invalid URL: " + parsed.error().message());
  const boost::urls::url_view& view = *parsed;

  ParsedUrl url;
  url.scheme = ascii_lower(std::string_view(view.scheme().data(), view.scheme().size()));
  const bool web = url.scheme == "http" || url.scheme == "https";
  url.host = view.host();
  if (web && url.host.empty()) return fail("empty host");
  if (view.has_port()) {
    const auto port_text = view.port();
    if (port_text.empty()) {
      // "host:" with nothing after the colon names no port.
    } else if (port_text.size() > 5 || std::stoul(std::string(port_text)) > 65535) {
      return fail("invalid port number");
    } else {
      url.port = view.port_number();
    }
  }
  url.path = view.path();
  if (web && url.path.empty()) url.path = "/";
  if (view.has_query()) {
    const auto query = view.encoded_query();
    url.query = parse_query(std::string_view(query.data(), query.size()));
  }
  url.fragment = view.fragment();
  return url;
}

bool is_http_url(std::string_view text) {
  auto url = parse_url(text);
  return url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
}

std::string percent_encode(std::string_view text) {
  return boost::urls::encode(boost::urls::string_view(text.data(), text.size()), boost::urls::unreserved_chars);
}

// Malformed escapes are kept as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  boost::urls::encoding_opts options;
  options.space_as_plus = true;
  const auto encode = [&](const std::string& s) {
    return boost::urls::encode(boost::urls::string_view(s.data(), s.size()), kFormChars, options);
  };
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += encode(name);
    out.push_back('=');
    out += encode(value);
  }
  return out;
}

}  // namespace tarvoni
