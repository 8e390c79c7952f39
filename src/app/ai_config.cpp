/*
 * Loads, checks and saves the AI service connection, and builds the form of it that the worker
 * receives. Reading goes through the protected store, and the interface gets back a view that
 * tells whether a key exists, not the key. Saving merges the user's entries with the stored key,
 * normalises and checks the result, and only then touches the disk, through a temporary file that
 * replaces the stored one. The save and the worker form share one validation, so a stored record
 * that breaks the rules is not handed to the worker.
 */
#include "app/ai_config.hpp"

#include <filesystem>
#include <system_error>

#include "app/folders.hpp"
#include "app/secure_storage.hpp"
#include "core/random.hpp"
#include "core/url.hpp"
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
constexpr const char* kSaveFailed = "Konfigurasi AI gagal disimpan. Konfigurasi sebelumnya tetap tersedia.";

// Both limits count bytes, not characters, and are inclusive: a URL of 2048 bytes passes, one of
// 2049 is refused.
constexpr std::size_t kBaseUrlMaxBytes = 2048;
constexpr std::size_t kApiKeyMaxBytes = 4096;

// Invalid means the text did not parse as a URL; NotAllowed means it parsed but breaks a rule.
// Each has its own message in validate_ai_config.
enum class UrlVerdict { Allowed, Invalid, NotAllowed };

// Only an HTTPS service, or plain HTTP to this machine, and nothing in the URL that the service
// would not expect in a base (credentials, a query, a fragment).
UrlVerdict check_base_url(std::string_view text) {
  const auto url = parse_web_url(text);
  if (!url) return UrlVerdict::Invalid;
  if (text.size() > kBaseUrlMaxBytes || !url->host) return UrlVerdict::NotAllowed;
  if (url->scheme != "https" && url->scheme != "http") return UrlVerdict::NotAllowed;
  const std::string& host = *url->host;
  if (url->scheme == "http" && host != "localhost" && host != "127.0.0.1" && host != "[::1]")
    return UrlVerdict::NotAllowed;
  if (url->has_credentials || url->has_query || url->has_fragment) return UrlVerdict::NotAllowed;
  return UrlVerdict::Allowed;
}

// Walks the key one UTF-8 character at a time and stops at the first one refused. An empty key
// passes, since local mode needs none; validate_ai_config demands one when a switch is on. It
// trims the ends first, so white space found here lies inside the key: "ab cd" fails.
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

// Renames an unreadable stored file to "<name>.unreadable-<8 hex>" beside it. Anything but a
// regular file (or nothing) stays where it is.
bool set_aside_unreadable(const fs::path& file) {
  // symlink_status does not follow links, so a link in the file's place is left alone. A missing
  // file also counts as success: there is nothing to move.
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return true;
  fs::path aside = file;
  aside += ".unreadable-" + new_uuid_v4().substr(0, 8);
  fs::rename(file, aside, error);
  return !error;
}

}  // namespace

void to_json(OrderedJson& json, const AiConfig& config) {
  json = OrderedJson::object();
  json["base_url"] = config.base_url;
  json["api_key"] = config.api_key;
  json["audio"] = config.audio;
  json["text_with_timestamp"] = config.text_with_timestamp;
}

// A missing key or a wrong type throws here instead of leaving a half-filled configuration.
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
  if (!stored) return fail(ErrorCode::store_unreadable, kUnreadable);
  return stored->value_or(AiConfig{});
}

Status validate_ai_config(AiConfig& config) {
  std::string_view url = trim_unicode(config.base_url);
  while (url.ends_with('/')) url.remove_suffix(1);
  config.base_url = std::string(url);
  config.api_key = std::string(trim_unicode(config.api_key));

  // An empty URL skips the check, so a configuration with both switches off can be stored without
  // a service.
  if (!config.base_url.empty()) {
    switch (check_base_url(config.base_url)) {
      case UrlVerdict::Invalid:
        return fail(kUrlInvalid);
      case UrlVerdict::NotAllowed:
        return fail(kUrlNotAllowed);
      case UrlVerdict::Allowed:
        break;
    }
  }
  if (!api_key_acceptable(config.api_key)) return fail(kKeyInvalid);
  if ((config.audio || config.text_with_timestamp) && (config.base_url.empty() || config.api_key.empty()))
    return fail(kNeedsUrlAndKey);
  return {};
}

Result<AiConfigView> get_ai_configuration(AppHandle& app) { return ai_config_view(TRY(load_ai_config(app))); }

Result<AiConfigView> save_ai_configuration(AppHandle& app, std::string_view base_url,
                                           std::optional<std::string_view> api_key, bool audio,
                                           bool text_with_timestamp) {
  // A damaged or foreign file (another user's key, another program's record) must not keep the
  // user from saving a new configuration: it is kept aside, and the new one is saved as if
  // nothing were stored.
  auto loaded = load_ai_config(app);
  const AiConfig stored = loaded ? std::move(*loaded) : AiConfig{};
  // No key, or a blank one, means "keep the stored key"; the interface never receives that key and
  // so cannot send it back.
  const bool new_key_given = api_key && !is_blank(*api_key);

  AiConfig config;
  config.base_url = std::string(base_url);
  config.api_key = new_key_given ? std::string(*api_key) : stored.api_key;
  config.audio = audio;
  config.text_with_timestamp = text_with_timestamp;
  TRY_STATUS(validate_ai_config(config));

  // A stored key must not silently follow the configuration to another service.
  if (!stored.api_key.empty() && !new_key_given && config.base_url != stored.base_url) return fail(kKeyNeededForNewUrl);

  const auto folder = app_data_dir_path();
  if (!folder) return fail(kFolderUnavailable);
  const std::string temp_name = "tarvoni-ai-" + new_uuid_v4() + ".tmp";
  const fs::path temp_file = *folder / temp_name;
  // Runs only after every check has passed, so a refused entry leaves the unreadable file in
  // place. If it cannot be moved, nothing is written over it.
  if (!loaded && !set_aside_unreadable(*folder / std::string(kAiConfigFileName))) return fail(kSaveFailed);
  Status saved = write_secure_json(app, temp_name, config);
  if (saved) saved = replace_file_atomic(temp_file, *folder / std::string(kAiConfigFileName));
  if (!saved) {
    // The temporary file may not exist if the write itself failed, so the result of the removal
    // does not matter.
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
  // Checked again because reading the record tests only its keys and types, not the URL and key
  // rules. This also normalises the copy that goes into the form.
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
