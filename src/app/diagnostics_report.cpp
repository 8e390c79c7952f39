/*
 * Strips a JSON report of sensitive members and secret-looking text, then writes it below the
 * output root. Saving owns its copy of the report: it makes the folder, redacts the tree in place
 * and only then serializes it, so the size cap applies to the redacted text. Redaction recurses
 * through arrays and objects and asks a single key test, which combines exact names, fragments and
 * whole words.
 */
#include "app/diagnostics_report.hpp"

#include <array>
#include <filesystem>
#include <vector>

#include "app/folders.hpp"
#include "app/secret_text.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

// Found anywhere inside the lower-cased key.
constexpr std::array<std::string_view, 18> kSensitiveFragments = {
    "token",   "secret", "transcript", "password", "passwd",     "passphrase",  "cookie",    "credential", "authoriz",
    "session", "apikey", "api_key",    "api-key",  "privatekey", "private_key", "accesskey", "access_key", "bearer",
};

// Whole words of the key (split at separators and camelCase humps), e.g. "key" in "apiKey",
// "license_key" or "Key", but not in "keyframes" or "hotkey".
constexpr std::array<std::string_view, 7> kSensitiveWords = {
    "key", "keys", "auth", "oauth", "pwd", "jwt", "otp",
};

// Compared with the whole lower-cased key, so "source_path" is dropped while "source_fps" stays.
constexpr std::array<std::string_view, 3> kSourceKeys = {"source", "source_path", "source_original"};

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> key_words(std::string_view key) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(ascii_lower(word));
    word.clear();
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    // Bytes of non-ASCII characters also end a word; repeated separators add no empty words
    // because flush skips them.
    if (!is_upper(c) && !is_lower(c) && !is_digit(c)) {
      flush();
      continue;
    }
    if (is_upper(c) && !word.empty()) {
      // A non-empty word means the previous character was kept, so i is at least 1 here.
      const char previous = key[i - 1];
      const bool next_lower = i + 1 < key.size() && is_lower(key[i + 1]);
      // "apiKey" -> api|Key, "APIKey" -> API|Key
      if (is_lower(previous) || is_digit(previous) || (is_upper(previous) && next_lower)) flush();
    }
    word += c;
  }
  flush();
  return words;
}

}  // namespace

bool is_sensitive_key(std::string_view key) {
  const std::string lower = ascii_lower(key);
  for (auto source : kSourceKeys)
    if (lower == source) return true;
  for (auto fragment : kSensitiveFragments)
    if (lower.find(fragment) != std::string::npos) return true;
  // Splits the original key, not the lowered copy, which has no humps left: "licenseKey" yields
  // "license" and "key", "licensekey" a single word that matches nothing.
  for (const auto& word : key_words(key))
    for (auto sensitive : kSensitiveWords)
      if (word == sensitive) return true;
  return false;
}

void redact_sensitive_keys(Json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    text = redact_secret_text(text);
  } else if (value.is_array()) {
    for (auto& element : value) redact_sensitive_keys(element);
  } else if (value.is_object()) {
    // A setting written as a pair: {"name": "api_key", "value": "..."}.
    for (const char* label : {"name", "key", "id"}) {
      // Must run before the erasing loop below: "key" is itself a sensitive word, so that loop
      // removes a member of that name, and with it the label that condemns its "value".
      auto named = value.find(label);
      if (named != value.end() && named->is_string() && is_sensitive_key(named->get_ref<const std::string&>())) {
        value.erase("value");
        break;
      }
    }
    for (auto it = value.begin(); it != value.end();) {
      if (is_sensitive_key(it.key()))
        it = value.erase(it);
      else
        ++it;
    }
    for (auto& member : value) redact_sensitive_keys(member);
  }
}

Result<std::string> save_diagnostics_report(AppHandle& app, Json report) {
  return save_diagnostics_report(app, std::move(report), std::chrono::system_clock::now());
}

Result<std::string> save_diagnostics_report(AppHandle& /*app*/, Json report,
                                            std::chrono::system_clock::time_point now) {
  const fs::path folder = TRY(output_root_dir()) / std::string(kDiagnosticsFolderName);
  TRY_STATUS(create_dir_all(folder));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Tests the uncast count because the cast truncates toward zero: half a second before 1970 would
  // become 0 seconds and pass.
  if (now.time_since_epoch().count() < 0) return fail("System clock is set before 1970-01-01 00:00:00 UTC.");
  const fs::path file = folder / ("gpu-diagnostics-" + std::to_string(seconds) + ".json");

  redact_sensitive_keys(report);
  auto text = to_pretty_json_capped(report, kMaxDiagnosticsReportBytes);
  if (!text) return fail(std::string(kDiagnosticsReportTooLarge));
  // Replaced whole: a failed write never leaves a partial report behind. Only the user reads it.
  TRY_STATUS(platform::write_file_atomic(file, *text, "tmp", 0600));
  return utf8_lossy(file.string());
}

}  // namespace tarvoni::app
