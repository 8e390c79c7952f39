#pragma once
// The signed-in user's tokens, kept protected in identity-session.dpapi in the application data
// folder, and the sign-out log identity-logout.log beside it. Nothing is cached in memory: every
// load reads the file and every store replaces it whole (atomically, so a crash or a full disk
// during a refresh leaves the previous session in place).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

inline constexpr std::string_view kSessionFileName = "identity-session.dpapi";
inline constexpr std::string_view kLogoutLogName = "identity-logout.log";

// A token longer than this is no token (the service's are a few hundred bytes; headers of more
// than 16 KiB are refused by most servers anyway).
inline constexpr std::size_t kMaxTokenBytes = 16 * 1024;

struct IdentitySession {
  std::string access_token;
  std::string refresh_token;
  std::string token_type;
  std::uint64_t expires_in = 0;   // seconds
  std::uint64_t obtained_at = 0;  // Unix seconds; 0 when never set

  bool operator==(const IdentitySession&) const = default;
};

// The plain record: compact JSON, the five members in field order.
OrderedJson session_record(const IdentitySession& session);
// Strict reading of a record (or a token reply): the three texts and expires_in required,
// obtained_at optional (0), other members ignored; a wrong type, a negative or fractional number,
// or a text with a control character or over kMaxTokenBytes fails (nothing is said why).
std::optional<IdentitySession> session_from_record(const Json& record);

// None when no session file exists; the message when one exists but cannot be read.
Result<std::optional<IdentitySession>> load_identity_session(app::AppHandle& app);
Status store_identity_session(app::AppHandle& app, const IdentitySession& session);
// Never fails its caller.
void clear_identity_session(app::AppHandle& app);
void append_identity_logout_log(app::AppHandle& app, std::string_view reason, std::string_view message);

}  // namespace tarvoni::commercial
