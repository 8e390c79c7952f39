#pragma once
// The TikTok Live session: the cookies of a signed-in TikTok web session, kept protected for the
// current user in "tiktok-live-session.dpapi" in the application data folder, and the manager
// command that hands them to the multi-stream manager. Nothing is cached: every read decrypts
// the file anew.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::tiktok {

inline constexpr std::string_view kSessionFileName = "tiktok-live-session.dpapi";
inline constexpr std::string_view kTikTokCookieDomain = "tiktok.com";

struct StoredCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = true;
  std::optional<std::int64_t> expires;
};

struct Store {
  std::uint64_t saved_at = 0;
  std::vector<StoredCookie> cookies;
};

// "sid_tt", "sessionid" or "sessionid_ss": a cookie that proves a signed-in session.
bool is_session_cookie_name(std::string_view name);

// The application data folder, or "Penyimpanan sesi TikTok Live tidak tersedia.".
Result<std::filesystem::path> tiktok_session_dir();
bool tiktok_session_file_exists();
// A readable, decryptable, well-formed store holding one of the session cookies, else nothing.
std::optional<Store> unprotect_session_file(const std::filesystem::path& folder);
// {"connected", "saved_at"}.
Json load_tiktok_live_session();
// Replaces the stored session (saved_at = now; 0 before the epoch).
Status save_tiktok_live_session(const std::vector<StoredCookie>& cookies);
Status save_tiktok_live_session(const std::vector<StoredCookie>& cookies, std::uint64_t saved_at);
// {"command": "set_tiktok_session", "cookies": [...] or null}.
Json build_set_tiktok_session_command();

// The file's JSON form (fields in their order) and its reading; nothing for a malformed record.
OrderedJson store_to_json(const Store& store);
std::optional<Store> store_from_json(const Json& value);

}  // namespace tarvoni::tiktok
