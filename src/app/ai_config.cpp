#include "app/ai_config.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "app/folders.hpp"
#include "app/secure_storage.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnreadable = "Konfigurasi AI tidak dapat dibaca. Mode lokal tetap tersedia.";
constexpr const char* kUrlInvalid = "Base URL tidak valid.";
constexpr const char* kUrlNotAllowed =
    "Base URL harus HTTPS (HTTP hanya untuk localhost), tanpa kredensial, query, atau fragment.";
constexpr const char* kKeyInvalid = "API key tidak valid.";
constexpr const char* kNeedsUrlAndKey =
    "Isi Base URL dan API Key sebelum memilih input LLM. Kosongkan kedua ceklis untuk mode lokal.";
constexpr const char* kKeyNeededForNewUrl = "Masukkan API Key lagi saat mengganti Base URL.";
constexpr const char* kFolderUnavailable = "Folder konfigurasi AI tidak tersedia.";
constexpr const char* kSaveFailed =
    "Konfigurasi AI gagal disimpan. Konfigurasi sebelumnya tetap tersedia.";

constexpr std::size_t kBaseUrlMaxBytes = 2048;
constexpr std::size_t kApiKeyMaxBytes = 4096;

// --- Base URL parsing ------------------------------------------------------------------------
// Boost.URL parses RFC 3986; the few steps below bring its answer close to the WHATWG URL
// Standard for the decisions made here: which texts parse at all, and the normalised host.

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// The URL text as an RFC 3986 parser accepts what a WHATWG parser would: tabs and line breaks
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
    } else if (byte >= 0x80 || byte <= 0x20 || byte == 0x7F || byte == '"' || byte == '<' ||
               byte == '>' || byte == '`' || byte == '{' || byte == '}' || byte == '|' ||
               byte == '^' || byte == '\\') {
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
  return c <= 0x20 || c == 0x7F || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
         c == '|';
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
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    if (digit >= radix) return std::nullopt;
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
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

enum class UrlVerdict { Allowed, Invalid, NotAllowed };

UrlVerdict check_base_url(std::string_view text) {
  bool special = false;
  const std::string rfc = rfc3986_form(text, special);
  auto parsed = boost::urls::parse_uri(rfc);
  if (!parsed) return UrlVerdict::Invalid;
  const boost::urls::url_view url = *parsed;
  const std::string scheme = ascii_lower(std::string(url.scheme()));

  // The host as the WHATWG parser normalises it; nothing when the URL has none.
  std::optional<std::string> host;
  if (url.has_authority()) {
    switch (url.host_type()) {
      case boost::urls::host_type::ipv6: {
        const auto bytes = url.host_ipv6_address().to_bytes();
        std::array<char, INET6_ADDRSTRLEN> buffer{};
        inet_ntop(AF_INET6, bytes.data(), buffer.data(), buffer.size());
        host = "[" + std::string(buffer.data()) + "]";
        break;
      }
      case boost::urls::host_type::ipvfuture:
        return UrlVerdict::Invalid;
      default: {
        std::string name = ascii_lower(url.host());
        if (special && scheme != "file") {
          if (name.empty()) return UrlVerdict::Invalid;
          for (char c : name)
            if (forbidden_domain_char(static_cast<unsigned char>(c))) return UrlVerdict::Invalid;
          if (ends_in_number(name)) {
            const auto address = parse_ipv4(name);
            if (!address) return UrlVerdict::Invalid;
            name = std::to_string(*address >> 24) + "." + std::to_string((*address >> 16) & 255) +
                   "." + std::to_string((*address >> 8) & 255) + "." +
                   std::to_string(*address & 255);
          }
        }
        if (!name.empty()) host = name;
      }
    }
    if (url.has_port() && !url.port().empty()) {
      const std::string_view port = url.port();
      if (port.size() > 5 || std::stoul(std::string(port)) > 65535) return UrlVerdict::Invalid;
    }
  } else if (special && scheme != "file") {
    return UrlVerdict::Invalid;
  }

  if (text.size() > kBaseUrlMaxBytes || !host) return UrlVerdict::NotAllowed;
  if (scheme != "https" && scheme != "http") return UrlVerdict::NotAllowed;
  if (scheme == "http" && *host != "localhost" && *host != "127.0.0.1" && *host != "[::1]")
    return UrlVerdict::NotAllowed;
  if (!url.encoded_user().empty() || !url.encoded_password().empty())
    return UrlVerdict::NotAllowed;
  if (url.has_query() || url.has_fragment()) return UrlVerdict::NotAllowed;
  return UrlVerdict::Allowed;
}

bool api_key_acceptable(std::string_view key) {
  if (key.size() > kApiKeyMaxBytes) return false;
  for (std::string_view rest = key; !rest.empty();) {
    const std::string_view character = utf8_first_chars(rest, 1);
    if (character.empty()) return false;  // not UTF-8
    const auto first = static_cast<unsigned char>(character[0]);
    if (first < 0x20 || first == 0x7F) return false;
    // U+0080..U+009F are C2 80..C2 9F.
    if (first == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F) return false;
    if (trim_unicode(character).empty()) return false;  // white space
    rest.remove_prefix(character.size());
  }
  return true;
}

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

}  // namespace

void to_json(OrderedJson& json, const AiConfig& config) {
  json = OrderedJson::object();
  json["base_url"] = config.base_url;
  json["api_key"] = config.api_key;
  json["audio"] = config.audio;
  json["text_with_timestamp"] = config.text_with_timestamp;
}

void from_json(const Json& json, AiConfig& config) {
  config.base_url = json.at("base_url").get<std::string>();
  config.api_key = json.at("api_key").get<std::string>();
  config.audio = json.at("audio").get<bool>();
  config.text_with_timestamp = json.at("text_with_timestamp").get<bool>();
}

AiConfigView ai_config_view(const AiConfig& config) {
  return {config.base_url, !config.api_key.empty(), config.audio, config.text_with_timestamp};
}

Result<AiConfig> load_ai_config(AppHandle& app) {
  auto stored = read_secure_json<AiConfig>(app, kAiConfigFileName);
  // The detail may come from anywhere (folder, file, key); the user gets one message.
  if (!stored) return fail(kUnreadable);
  return stored->value_or(AiConfig{});
}

Status validate_ai_config(AiConfig& config) {
  std::string_view url = trim_unicode(config.base_url);
  while (url.ends_with('/')) url.remove_suffix(1);
  config.base_url = std::string(url);
  config.api_key = std::string(trim_unicode(config.api_key));

  if (!config.base_url.empty()) {
    switch (check_base_url(config.base_url)) {
      case UrlVerdict::Invalid: return fail(kUrlInvalid);
      case UrlVerdict::NotAllowed: return fail(kUrlNotAllowed);
      case UrlVerdict::Allowed: break;
    }
  }
  if (!api_key_acceptable(config.api_key)) return fail(kKeyInvalid);
  if ((config.audio || config.text_with_timestamp) &&
      (config.base_url.empty() || config.api_key.empty()))
    return fail(kNeedsUrlAndKey);
  return {};
}

Result<AiConfigView> get_ai_configuration(AppHandle& app) {
  return ai_config_view(TRY(load_ai_config(app)));
}

Result<AiConfigView> save_ai_configuration(AppHandle& app, std::string_view base_url,
                                           std::optional<std::string_view> api_key, bool audio,
                                           bool text_with_timestamp) {
  const AiConfig stored = TRY(load_ai_config(app));
  const bool new_key_given = api_key && !is_blank(*api_key);

  AiConfig config;
  config.base_url = std::string(base_url);
  config.api_key = new_key_given ? std::string(*api_key) : stored.api_key;
  config.audio = audio;
  config.text_with_timestamp = text_with_timestamp;
  TRY_STATUS(validate_ai_config(config));

  // A stored key must not silently follow the configuration to another service.
  if (!stored.api_key.empty() && !new_key_given && config.base_url != stored.base_url)
    return fail(kKeyNeededForNewUrl);

  const auto folder = app_data_dir_path();
  if (!folder) return fail(kFolderUnavailable);
  const std::string temp_name = "tarvoni-ai-" + new_uuid_v4() + ".tmp";
  const fs::path temp_file = *folder / temp_name;
  Status saved = write_secure_json(app, temp_name, config);
  if (saved) saved = replace_file_atomic(temp_file, *folder / std::string(kAiConfigFileName));
  if (!saved) {
    std::error_code ignored;
    fs::remove(temp_file, ignored);
    return fail(kSaveFailed);
  }
  return ai_config_view(config);
}

Json worker_ai_config(AppHandle& app) {
  auto stored = load_ai_config(app);
  if (!stored) return nullptr;
  AiConfig config = std::move(*stored);
  if (!validate_ai_config(config)) return nullptr;
  if (!config.audio && !config.text_with_timestamp) return nullptr;
  Json form = Json::object();
  form["api_key"] = config.api_key;
  form["audio"] = config.audio;
  form["base_url"] = config.base_url;
  form["text_with_timestamp"] = config.text_with_timestamp;
  return form;
}

}  // namespace tarvoni::app
