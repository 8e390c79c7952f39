/*
 * Turns a token set into a JSON record and back, and keeps that record in one protected file in
 * the application data folder. Loading puts the decoded record through session_from_record, so a
 * file that decodes but lacks a valid member counts as damaged. Storing checks nothing itself.
 * Clearing and the sign-out log give up silently when the folder or file can't be used.
 */
#include "commercial/identity_session.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/folders.hpp"
#include "app/secure_storage.hpp"
#include "commercial/account_clock.hpp"
#include "core/utf8.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;

// Applies to the cleaned message alone; time and reason are written in full.
constexpr std::size_t kLogMessageMaxChars = 300;

bool read_text(const Json& record, const char* key, std::string& out) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A token is sent in a header and kept in the session file: a control character (a line break
// would add headers of the sender's choosing) or a text over kMaxTokenBytes is no token.
bool read_token(const Json& record, const char* key, std::string& out) {
  // `out` is already overwritten when a later check fails, so callers must drop it on false.
  if (!read_text(record, key, out)) return false;
  if (out.size() > kMaxTokenBytes) return false;
  return std::ranges::none_of(out, [](char c) {
    // Without the cast, a signed char would make byte 0xC3 equal -61, below 0x20, and refuse
    // non-ASCII text.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Only a JSON integer without a sign fits: -1, 3600.5 and texts do not.
bool read_count(const Json& record, const char* key, std::uint64_t& out, bool required) {
  const auto it = record.find(key);
  // An absent optional count leaves `out` as it was, so obtained_at keeps its 0.
  if (it == record.end()) return !required;
  if (!it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

}  // namespace

OrderedJson session_record(const IdentitySession& session) {
  OrderedJson record = OrderedJson::object();
  record["access_token"] = session.access_token;
  record["refresh_token"] = session.refresh_token;
  record["token_type"] = session.token_type;
  record["expires_in"] = session.expires_in;
  record["obtained_at"] = session.obtained_at;
  return record;
}

std::optional<IdentitySession> session_from_record(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  IdentitySession session;
  // The first failed read ends the chain, and the half-filled session is discarded whole.
  if (!read_token(record, "access_token", session.access_token) ||
      !read_token(record, "refresh_token", session.refresh_token) ||
      !read_token(record, "token_type", session.token_type) ||
      !read_count(record, "expires_in", session.expires_in, true) ||
      !read_count(record, "obtained_at", session.obtained_at, false)) {
    return std::nullopt;
  }
  return session;
}

Result<std::optional<IdentitySession>> load_identity_session(app::AppHandle& app) {
  // Strict reading: one JSON value, duplicate members and trailing data refused.
  const auto record = TRY(app::read_secure_json_value(app, kSessionFileName));
  // An empty optional inside a success means "never signed in", which callers tell apart from a
  // failure.
  if (!record) return std::optional<IdentitySession>{};
  auto session = session_from_record(*record);
  if (!session) return fail(app::kSecureRecordDamaged);
  return session;
}

Status store_identity_session(app::AppHandle& app, const IdentitySession& session) {
  return app::write_secure_json_value(app, kSessionFileName, session_record(session));
}

void clear_identity_session(app::AppHandle& /*app*/) {
  const auto folder = app::app_data_dir();
  if (!folder) return;
  // The error_code overload keeps remove from throwing on a filesystem error; a missing file is no
  // error.
  std::error_code ignored;
  fs::remove(*folder / kSessionFileName, ignored);
}

void append_identity_logout_log(app::AppHandle& /*app*/, std::string_view reason, std::string_view message) {
  const auto folder = app::app_data_dir();
  if (!folder) return;
  // Appending keeps earlier entries and creates the file when there is none.
  std::FILE* log = std::fopen((*folder / kLogoutLogName).c_str(), "ab");
  if (log == nullptr) return;
  std::string cleaned = utf8_lossy(message);
  // Keeps one entry on one line: "a\r\nb" becomes "a", two spaces, "b". Tabs in the message stay.
  for (char& c : cleaned) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const std::string line = std::to_string(unix_seconds_now()) + "\t" + std::string(reason) + "\t" +
                           std::string(utf8_first_chars(cleaned, kLogMessageMaxChars)) + "\n";
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
}

}  // namespace tarvoni::commercial
