/*
 * Sends requests to the account service and turns replies into JSON or into a message to show. A
 * stored session is loaded, refreshed when needed, and its access token put on each authorised
 * request. The usual path retries temporary failures with growing waits, while
 * single_attempt_request sends without that loop. Both answer a 401 by refreshing once and sending
 * once more. Refreshes run one at a time under a process-wide lock, and the session store is what
 * tells a waiting caller that the work is already done.
 */
#include "commercial/backend_client.hpp"

#include <limits>
#include <mutex>

#include "commercial/account_clock.hpp"
#include "core/http_status.hpp"
#include "core/utf8.hpp"

namespace tarvoni::commercial {
namespace {

// Five attempts mean at most four waits: 1, 2, 4 and 8 seconds, 15 in all, plus up to 250 ms of
// jitter on each.
constexpr int kAttempts = 5;
constexpr std::size_t kBodyMaxChars = 240;

std::mutex& refresh_lock() {
  static std::mutex lock;
  return lock;
}

std::string invalid_reply(std::string_view context) { return std::string(context) + ": respons server tidak valid."; }

BackendError error_for_reply(const HttpResponse& reply, std::string_view context) {
  return BackendError{error_kind_for_status(reply.status, reply.body),
                      backend_error_message(context, reply.status, reply.body)};
}

HttpRequest authorised(const HttpClient& client, std::string method, const std::string& url,
                       std::string_view access_token) {
  HttpRequest request = client.request(std::move(method), url);
  request.header("Authorization", bearer(access_token));
  return request;
}

}  // namespace

std::string bearer(std::string_view access_token) { return "Bearer " + std::string(access_token); }

bool session_is_fresh(const IdentitySession& session, std::uint64_t now_seconds) {
  // Zero marks an unknown start or lifetime, and such a session is treated as stale.
  if (session.obtained_at == 0 || session.expires_in == 0) return false;
  // A clock that was set back would make the unsigned subtraction wrap to a huge age, so the age
  // is held at 0 instead.
  const std::uint64_t age = now_seconds > session.obtained_at ? now_seconds - session.obtained_at : 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Multiplying before dividing keeps the precision, and the cap prevents overflow for huge
  // lifetimes. With expires_in 3600 the limit is 14400 / 5 = 2880, so an age of 2879 is fresh and
  // 2880 is not. A lifetime of 1 gives 4 / 5 = 0 and is never fresh.
  const std::uint64_t scaled = session.expires_in > kMax / 4 ? kMax : session.expires_in * 4;
  return age < scaled / 5;
}

bool session_is_fresh(const IdentitySession& session) { return session_is_fresh(session, unix_seconds_now()); }

std::chrono::milliseconds retry_wait(int attempt, std::int64_t wall_ms) {
  // The jitter is 0 to 250 ms and keeps clients from retrying in step. With 600 ms past the second
  // it is 600 % 251 = 98, so attempt 2 waits 4000 + 98 = 4098 ms.
  const std::int64_t jitter = wall_ms < 0 ? 0 : (wall_ms % 1000) % 251;
  return std::chrono::milliseconds((std::int64_t{1000} << attempt) + jitter);
}

bool is_retryable_status(long status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

std::string backend_error_message(std::string_view context, long status, std::string_view body) {
  const std::string prefix = std::string(context) + ": ";
  // Looks for the most specific text first: detail.message, then detail as a string. Any other
  // shape, such as a detail that is a list, falls through to the raw body.
  if (const auto parsed = parse_json(body)) {
    if (parsed->is_object()) {
      const auto detail = parsed->find("detail");
      if (detail != parsed->end()) {
        if (detail->is_object()) {
          const auto message = detail->find("message");
          if (message != detail->end() && message->is_string()) return prefix + message->get<std::string>();
        }
        if (detail->is_string()) return prefix + detail->get<std::string>();
      }
    }
  }
  // The body may hold bytes that are not UTF-8, so it is repaired before it is trimmed and cut. A
  // body with nothing but white space ends up empty and gives the status line instead.
  const std::string text = utf8_lossy(body);
  const std::string_view cut = utf8_first_chars(trim_unicode(text), kBodyMaxChars);
  if (!cut.empty()) return prefix + std::string(cut);
  return prefix + "HTTP " + http_status_text(status);
}

bool is_session_revoked(long status, std::string_view body) {
  if (status != 401) return false;
  return body.find("invalid_grant") != std::string_view::npos || ascii_lower(body).find("revoked") != std::string::npos;
}

BackendErrorKind error_kind_for_status(long status, std::string_view body) {
  // Must be tested first: a 401 is not retryable, so a revoked session would otherwise come out as
  // Rejected.
  if (is_session_revoked(status, body)) return BackendErrorKind::SessionRevoked;
  if (is_retryable_status(status)) return BackendErrorKind::Temporary;
  return BackendErrorKind::Rejected;
}

// Only a transport failure on the last attempt becomes an error. A 503 on the fifth attempt is
// returned as an ordinary reply, so callers still have to look at the status. The service may also
// receive the same request more than once, which matters for a POST.
Result<HttpResponse> send_with_retry(const HttpRequest& request, std::string_view context) {
  for (int attempt = 0;; ++attempt) {
    auto reply = http_send(request);
    // The last attempt leaves through one of the two returns below, so there is no wait after it.
    const bool last = attempt == kAttempts - 1;
    if (!reply) {
      if (last) return fail(reply.error().context(std::string(context) + ": "));
    } else if (!is_retryable_status(reply->status) || last) {
      return reply;
    }
    auto& clock = account_clock();
    clock.sleep(retry_wait(attempt, clock.wall_ms()));
  }
}

// Shared by the first sign-in and the refresh. The result's obtained_at is for the caller to
// stamp; at 0 the session would count as stale.
BackendResult<IdentitySession> post_token_form(const HttpClient& client, const std::string& url,
                                               const FormFields& fields, std::string_view context) {
  HttpRequest request = client.request("POST", url);
  request.form_body(fields);
  auto reply = send_with_retry(request, context);
  if (!reply) return backend_fail(BackendErrorKind::Temporary, reply.error());
  if (!reply->ok()) return std::unexpected(error_for_reply(*reply, context));
  const auto parsed = parse_json_strict(reply->body);
  std::optional<IdentitySession> session;
  if (parsed) session = session_from_record(*parsed);
  // An ok reply that cannot be read as a session is reported as Temporary, not as a refusal by the
  // service.
  if (!session) return backend_fail(BackendErrorKind::Temporary, invalid_reply(context));
  return *session;
}

Result<HttpResponse> send_backend_get(const HttpClient& client, const std::string& url, std::string_view access_token,
                                      std::string_view context) {
  return send_with_retry(authorised(client, "GET", url, access_token), context);
}

Result<HttpResponse> send_backend_post(const HttpClient& client, const std::string& url, const IdentitySession& session,
                                       const Json& body, std::string_view context) {
  HttpRequest request = authorised(client, "POST", url, session.access_token);
  request.json_body(body);
  return send_with_retry(request, context);
}

// The context is used only to word the error. A reply that is not ok keeps the kind its status
// gives, while an ok reply with unreadable JSON is Temporary.
BackendResult<Json> read_backend_json(const HttpResponse& reply, std::string_view context) {
  if (!reply.ok()) return std::unexpected(error_for_reply(reply, context));
  auto parsed = parse_json(reply.body);
  if (!parsed) return backend_fail(BackendErrorKind::Temporary, invalid_reply(context));
  return std::move(*parsed);
}

Result<std::pair<HttpClient, IdentitySession>> require_identity_session(app::AppHandle& app) {
  HttpClient client = TRY(backend_http_client());
  auto stored = TRY(load_identity_session(app));
  if (!stored) return fail("Login diperlukan.");
  return std::pair{std::move(client), std::move(*stored)};
}

// The caller passes the session it found stale or refused, and that value is compared with the
// stored one to see whether a refresh is still needed. The lock is held through the token request
// and the store, so callers that wait see the new session and do not spend the old refresh token
// again. If the store cannot be read or is empty, the refresh goes ahead with the session given.
BackendResult<IdentitySession> refresh_identity_session(app::AppHandle& app, const HttpClient& client,
                                                        const IdentityConfig& config, const IdentitySession& session) {
  std::lock_guard lock(refresh_lock());
  // Another caller may have refreshed while this one waited for the lock: its session is taken
  // as it is. Any difference counts, since a service may hand back the same refresh token.
  if (auto stored = load_identity_session(app); stored && *stored && **stored != session) return **stored;
  auto refreshed = post_token_form(
      client, config.issuer + "/token",
      {{"grant_type", "refresh_token"}, {"client_id", config.client_id}, {"refresh_token", session.refresh_token}},
      "Refresh login gagal");
  if (!refreshed) return refreshed;
  // Stamped before storing, so that later loads can judge its age.
  refreshed->obtained_at = unix_seconds_now();
  // A session that could not be stored is not handed out either, which keeps callers and store in
  // agreement.
  if (auto stored = store_identity_session(app, *refreshed); !stored) {
    return backend_fail(BackendErrorKind::Temporary, stored.error());
  }
  return refreshed;
}

namespace {

// Steps shared by the authorised GET and POST.
Result<Json> authorised_json(app::AppHandle& app, const IdentityConfig& config, std::string_view path, const Json* body,
                             std::string_view context) {
  const HttpClient client = TRY(backend_http_client());
  auto stored = TRY(load_identity_session(app));
  if (!stored) return fail("Login diperlukan.");
  IdentitySession session = std::move(*stored);
  // Refreshing a stale session up front saves a request that would probably be refused. The 401
  // branch below is still needed, because the service can refuse a token that looks fresh here.
  if (!session_is_fresh(session)) {
    auto refreshed = refresh_identity_session(app, client, config, session);
    if (!refreshed) return fail(refreshed.error().message);
    session = std::move(*refreshed);
  }
  const std::string url = config.issuer + std::string(path);
  // Captures session by reference, so the second call sends the refreshed token without being
  // rebuilt. A null body selects GET.
  const auto send = [&]() {
    return body != nullptr ? send_backend_post(client, url, session, *body, context)
                           : send_backend_get(client, url, session.access_token, context);
  };
  HttpResponse reply = TRY(send());
  if (reply.status == 401) {
    // Happens once only: a second 401 goes on to read_backend_json and becomes the error answered.
    auto refreshed = refresh_identity_session(app, client, config, session);
    if (!refreshed) return fail(refreshed.error().message);
    session = std::move(*refreshed);
    reply = TRY(send());
  }
  auto value = read_backend_json(reply, context);
  if (!value) return fail(value.error().message);
  return std::move(*value);
}

}  // namespace

Result<Json> backend_get_json(app::AppHandle& app, const IdentityConfig& config, std::string_view path,
                              std::string_view context) {
  return authorised_json(app, config, path, nullptr, context);
}

Result<Json> backend_post_json(app::AppHandle& app, const IdentityConfig& config, std::string_view path,
                               const Json& body, std::string_view context) {
  return authorised_json(app, config, path, &body, context);
}

Result<Json> single_attempt_request(app::AppHandle& app, const IdentityConfig& config, const SingleRequest& request,
                                    std::string_view context) {
  auto [client, session] = TRY(require_identity_session(app));
  // Builds the request anew on each call, so that the repetition after a 401 carries the new
  // token. It calls http_send directly, so a 429 or 503 is answered at once instead of being
  // waited out.
  const auto send = [&]() -> Result<HttpResponse> {
    HttpRequest http = authorised(client, request.method, request.url, session.access_token);
    if (request.json_body) http.json_body(*request.json_body);
    auto reply = http_send(http);
    if (!reply) return fail(reply.error().context(std::string(context) + ": "));
    return reply;
  };
  HttpResponse reply = TRY(send());
  if (reply.status == 401) {
    auto refreshed = refresh_identity_session(app, client, config, session);
    if (!refreshed) return fail(refreshed.error().message);
    session = std::move(*refreshed);
    reply = TRY(send());
  }
  auto value = read_backend_json(reply, context);
  if (!value) return fail(value.error().message);
  return std::move(*value);
}

}  // namespace tarvoni::commercial
