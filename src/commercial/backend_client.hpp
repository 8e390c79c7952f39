#pragma once
// Every request the host makes to the account service: authorised JSON requests with the stored
// session, the refresh of that session under one process-wide lock, the retry policy, and the
// rules that turn a reply into a JSON value or the message the interface shows.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "commercial/identity_config.hpp"
#include "commercial/identity_session.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

enum class BackendErrorKind { Temporary, SessionRevoked, Rejected };

struct BackendError {
  BackendErrorKind kind = BackendErrorKind::Temporary;
  std::string message;
};

template <class T>
using BackendResult = std::expected<T, BackendError>;

inline std::unexpected<BackendError> backend_fail(BackendErrorKind kind, std::string message) {
  return std::unexpected<BackendError>(BackendError{kind, std::move(message)});
}

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Fresh while fewer seconds than four fifths of expires_in have passed since obtained_at; never
// fresh with obtained_at 0 or expires_in 0.
bool session_is_fresh(const IdentitySession& session, std::uint64_t now_seconds);
bool session_is_fresh(const IdentitySession& session);

// The wait after attempt n (0..3): 1000 << n ms plus (sub-second ms of the wall clock) % 251.
std::chrono::milliseconds retry_wait(int attempt, std::int64_t wall_ms);
// 408, 429 and 500..599.
bool is_retryable_status(long status);

// "<context>: <detail message | detail | body cut at 240 | HTTP <code> <reason>>".
std::string backend_error_message(std::string_view context, long status, std::string_view body);
// 401 whose body holds "invalid_grant", or "revoked" in any letter case.
bool is_session_revoked(long status, std::string_view body);
BackendErrorKind error_kind_for_status(long status, std::string_view body);

// One request under the retry policy: up to five attempts, waiting after transport failures and
// retryable statuses; the fifth reply is taken whatever it is. The request is rebuilt for each
// attempt from the same description.
Result<HttpResponse> send_with_retry(const HttpRequest& request, std::string_view context);

BackendResult<IdentitySession> post_token_form(const HttpClient& client, const std::string& url,
                                               const FormFields& fields, std::string_view context);
Result<HttpResponse> send_backend_get(const HttpClient& client, const std::string& url, std::string_view access_token,
                                      std::string_view context);
Result<HttpResponse> send_backend_post(const HttpClient& client, const std::string& url, const IdentitySession& session,
                                       const Json& body, std::string_view context);
BackendResult<Json> read_backend_json(const HttpResponse& reply, std::string_view context);

// A client and the stored session; "Login diperlukan." when none is stored.
Result<std::pair<HttpClient, IdentitySession>> require_identity_session(app::AppHandle& app);

// Under the refresh lock: the stored session when another caller refreshed it meanwhile, else a
// new one from the token endpoint, stored before it is answered.
BackendResult<IdentitySession> refresh_identity_session(app::AppHandle& app, const HttpClient& client,
                                                        const IdentityConfig& config, const IdentitySession& session);

Result<Json> backend_get_json(app::AppHandle& app, const IdentityConfig& config, std::string_view path,
                              std::string_view context);
Result<Json> backend_post_json(app::AppHandle& app, const IdentityConfig& config, std::string_view path,
                               const Json& body, std::string_view context);

// The single-attempt authorised request: one send with the stored access token (no freshness
// test, no retry), and after a 401 one refresh and one repetition. A transport failure answers
// "<context>: <error>". The reply goes through read_backend_json; the kind is dropped.
struct SingleRequest {
  std::string method;
  std::string url;                // issuer + path (+ query)
  std::optional<Json> json_body;  // none: no body
};
Result<Json> single_attempt_request(app::AppHandle& app, const IdentityConfig& config, const SingleRequest& request,
                                    std::string_view context);

// "Bearer <token>".
std::string bearer(std::string_view access_token);

}  // namespace tarvoni::commercial
