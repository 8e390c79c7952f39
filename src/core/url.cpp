#include "core/url.hpp"

#include <arpa/inet.h>

#include <array>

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

// --- Addresses read as a browser reads them ----------------------------------------------------
// Boost.URL parses RFC 3986; the steps below bring its answer close to the WHATWG URL Standard
// for what matters when checking an address: which texts parse at all, and the normalised host.

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The text as an RFC 3986 parser accepts what a WHATWG parser would: tabs and line breaks
// dropped, characters outside the RFC set percent-encoded, and for special schemes backslashes as
// slashes and any run of slashes after the scheme read as "//".
std::string rfc3986_form(std::string_view text, bool& special) {
  std::string cleaned;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;

  const std::size_t colon = cleaned.find(':');
  std::string scheme = colon == std::string::npos ? "" : ascii_lower(cleaned.substr(0, colon));
  special = is_special_scheme(scheme);

  std::string out;
  std::size_t start = 0;
  if (special) {
    out = scheme + "://";
    start = colon + 1;
    while (start < cleaned.size() && (cleaned[start] == '/' || cleaned[start] == '\\')) ++start;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool in_fragment_or_query = false;
  for (std::size_t i = start; i < cleaned.size(); ++i) {
    const auto byte = static_cast<unsigned char>(cleaned[i]);
    if (byte == '?' || byte == '#') in_fragment_or_query = true;
    if (special && byte == '\\' && !in_fragment_or_query) {
      out += '/';
    } else if (byte >= 0x80 || byte <= 0x20 || byte == 0x7F || byte == '"' || byte == '<' || byte == '>' ||
               byte == '`' || byte == '{' || byte == '}' || byte == '|' || byte == '^' || byte == '\\') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

bool forbidden_domain_char(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
         c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// One part of a WHATWG IPv4 host: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too large either way
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// A host whose last label is a number is an IPv4 address or no valid host at all.
bool ends_in_number(std::string_view host) {
  const std::string_view last = split_dots(host).back();
  if (last.empty()) return false;
  if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         last.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::optional<std::uint32_t> parse_ipv4(std::string_view host) {
  const auto parts = split_dots(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string dotted_decimal(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::string bracketed_ipv6(const boost::urls::ipv6_address& address) {
  const auto bytes = address.to_bytes();
  std::array<char, INET6_ADDRSTRLEN> buffer{};
  inet_ntop(AF_INET6, bytes.data(), buffer.data(), buffer.size());
  return "[" + std::string(buffer.data()) + "]";
}

// Boost.URL (1.81) reads a host that begins like an IPv4 address ("127.0.0.1.example.com",
// "127.0.0.1x") as that address and leaves the rest as a path without its leading "/", so the
// host would be taken for 127.0.0.1. After an authority a path is empty or starts with "/": when
// it does not and the host was read as IPv4, the text is read again with the host's first
// character percent-encoded, which keeps the IPv4 rule from matching (host() decodes it back).
// Whatever still leaves such a path ("h:80x", "[::1]x") is no URL. `storage` keeps the text the
// returned view points into.
Result<boost::urls::url_view> parse_uri_whole_host(std::string_view text, std::string& storage) {
  const auto parse = [](std::string_view s) {
    return boost::urls::parse_uri(boost::urls::string_view(s.data(), s.size()));
  };
  const auto path_cut_short = [](const boost::urls::url_view& view) {
    return view.has_authority() && !view.encoded_path().empty() && view.encoded_path().front() != '/';
  };
  auto parsed = parse(text);
  if (!parsed) return fail("invalid URL: " + parsed.error().message());
  if (path_cut_short(*parsed) && parsed->host_type() == boost::urls::host_type::ipv4) {
    const auto offset = static_cast<std::size_t>(parsed->encoded_host().data() - text.data());
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto first = static_cast<unsigned char>(text[offset]);
    storage = std::string(text.substr(0, offset)) + '%' + kHex[first >> 4] + kHex[first & 0xF] +
              std::string(text.substr(offset + 1));
    parsed = parse(storage);
    if (!parsed) return fail("invalid URL: " + parsed.error().message());
  }
  if (path_cut_short(*parsed)) return fail("invalid URL: unexpected characters after the host");
  return *parsed;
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
  std::string storage;
  const boost::urls::url_view view = TRY(parse_uri_whole_host(text, storage));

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

Result<WebUrl> parse_web_url(std::string_view text) {
  bool special = false;
  const std::string rfc = rfc3986_form(text, special);
  std::string storage;
  const boost::urls::url_view view = TRY(parse_uri_whole_host(rfc, storage));

  WebUrl url;
  url.scheme = ascii_lower(std::string_view(view.scheme().data(), view.scheme().size()));
  const bool needs_host = special && url.scheme != "file";
  if (view.has_authority()) {
    switch (view.host_type()) {
      case boost::urls::host_type::ipv6:
        url.host = bracketed_ipv6(view.host_ipv6_address());
        break;
      case boost::urls::host_type::ipvfuture:
        return fail("invalid host");
      default: {
        std::string name = ascii_lower(view.host());
        if (needs_host) {
          if (name.empty()) return fail("empty host");
          for (char c : name)
            if (forbidden_domain_char(static_cast<unsigned char>(c))) return fail("invalid host");
          if (ends_in_number(name)) {
            const auto address = parse_ipv4(name);
            if (!address) return fail("invalid IPv4 address");
            name = dotted_decimal(*address);
          }
        }
        if (!name.empty()) url.host = std::move(name);
      }
    }
    if (view.has_port() && !view.port().empty()) {
      // The parser let only digits through; more than five are out of range whatever they say.
      const std::string port(view.port());
      const unsigned long number = port.size() > 5 ? 65536 : std::stoul(port);
      if (number > 65535) return fail("invalid port number");
      url.port = static_cast<std::uint16_t>(number);
    }
  } else if (needs_host) {
    return fail("empty host");
  }
  url.has_credentials = !view.encoded_user().empty() || !view.encoded_password().empty();
  url.has_query = view.has_query();
  url.has_fragment = view.has_fragment();
  url.path = std::string(view.encoded_path());
  return url;
}

}  // namespace tarvoni
