/*
 * Works out the sign-in status and signs the user out. identity_status goes from the configuration
 * to the stored session to the account read, and turns failures of the last two into a status;
 * only a configuration failure reaches the caller as an error. A revoked session is logged and
 * removed, while other account failures keep the file and answer "offline". Signing out reads the
 * stored session before removing it, because the revoke request needs its refresh token.
 */
#include "commercial/identity_status.hpp"

namespace tarvoni::commercial {
namespace {

constexpr const char* kAccountContext = "Membaca akun gagal";

// Keeps an absent text (null) distinct from an empty one ("").
Json null_or(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The account reply: id and email texts required; display_name text or null; has_phone boolean.
std::optional<IdentityStatus> online_status(std::string_view body) {
  const auto parsed = parse_json_strict(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& reply = *parsed;
  IdentityStatus status;
  status.enabled = true;
  status.authenticated = true;
  status.mode = "online";
  const auto id = reply.find("id");
  const auto email = reply.find("email");
  if (id == reply.end() || !id->is_string() || email == reply.end() || !email->is_string()) return std::nullopt;
  status.user_id = id->get<std::string>();
  status.email = email->get<std::string>();
  if (const auto name = reply.find("display_name"); name != reply.end()) {
    // An absent member and a null both leave display_name empty; a number or an object refuses the
    // whole reply.
    if (name->is_string()) {
      status.display_name = name->get<std::string>();
    } else if (!name->is_null()) {
      return std::nullopt;
    }
  }
  // Absent means false, but unlike display_name a null is refused, since it is not a boolean.
  if (const auto phone = reply.find("has_phone"); phone != reply.end()) {
    if (!phone->is_boolean()) return std::nullopt;
    status.has_phone = phone->get<bool>();
  }
  status.message = "Akun terhubung.";
  return status;
}

}  // namespace

OrderedJson IdentityStatus::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["enabled"] = enabled;
  out["authenticated"] = authenticated;
  out["mode"] = mode;
  // null_or answers the other JSON type, hence the conversion to OrderedJson for the three
  // optional texts.
  out["user_id"] = OrderedJson(null_or(user_id));
  out["email"] = OrderedJson(null_or(email));
  out["display_name"] = OrderedJson(null_or(display_name));
  out["has_phone"] = has_phone;
  out["message"] = message;
  return out;
}

IdentityStatus login_required_status(std::string message) {
  IdentityStatus status;
  status.enabled = true;
  status.authenticated = false;
  status.mode = "login-required";
  status.message = std::move(message);
  return status;
}

// Stands for a configuration with sign-in disabled; identity_status answers it without reading the
// session file or contacting the server.
IdentityStatus development_status() {
  IdentityStatus status;
  status.enabled = false;
  status.authenticated = false;
  status.mode = "development";
  status.message = "Identity nonaktif untuk development lokal.";
  return status;
}

BackendResult<IdentityStatus> read_account_reply(const HttpResponse& reply) {
  // The kind chosen here decides what identity_status does next: SessionRevoked deletes the
  // session, other kinds keep it.
  if (!reply.ok()) {
    return backend_fail(error_kind_for_status(reply.status, reply.body),
                        backend_error_message(kAccountContext, reply.status, reply.body));
  }
  auto status = online_status(reply.body);
  // Temporary, so a malformed success reply shows the user as offline and does not sign them out.
  if (!status)
    return backend_fail(BackendErrorKind::Temporary, std::string(kAccountContext) + ": respons server tidak valid.");
  return std::move(*status);
}

BackendResult<IdentityStatus> read_identity_account(app::AppHandle& app, const IdentityConfig& config,
                                                    const IdentitySession& given) {
  auto client = backend_http_client();
  if (!client) return backend_fail(BackendErrorKind::Temporary, client.error());
  // A copy, because a refresh replaces the tokens while the caller's session is const.
  IdentitySession session = given;
  if (!session_is_fresh(session)) {
    auto refreshed = refresh_identity_session(app, *client, config, session);
    if (!refreshed) return std::unexpected(refreshed.error());
    session = std::move(*refreshed);
  }
  const std::string url = config.issuer + "/zedodavivir/me";
  auto reply = send_backend_get(*client, url, session.access_token, kAccountContext);
  if (!reply) return backend_fail(BackendErrorKind::Temporary, reply.error());
  // A session that looks fresh here can still be refused by the server. One refresh and one repeat
  // follow; a second 401 is not retried but goes to read_account_reply as an ordinary failure. A
  // session that was stale at the start can therefore be refreshed twice in one call.
  if (reply->status == 401) {
    auto refreshed = refresh_identity_session(app, *client, config, session);
    if (!refreshed) return std::unexpected(refreshed.error());
    session = std::move(*refreshed);
    reply = send_backend_get(*client, url, session.access_token, kAccountContext);
    if (!reply) return backend_fail(BackendErrorKind::Temporary, reply.error());
  }
  return read_account_reply(*reply);
}

Result<IdentityStatus> identity_status(app::AppHandle& app) {
  const IdentityConfig config = TRY(identity_config());
  if (!config.enabled) return development_status();
  const auto stored = load_identity_session(app);
  // A damaged or foreign session file must not lock the user out: signing in again replaces it.
  if (!stored) return login_required_status(kUnreadableSessionMessage);
  // The outer result has succeeded here; the inner optional is empty when no session file exists.
  if (!*stored) return login_required_status("Login diperlukan.");
  auto account = read_identity_account(app, config, **stored);
  if (account) return std::move(*account);
  const BackendError& error = account.error();
  // The only failure that removes the stored session. The message is logged and also shown to the
  // user as the reason to sign in again.
  if (error.kind == BackendErrorKind::SessionRevoked) {
    append_identity_logout_log(app, "server_revoked", error.message);
    clear_identity_session(app);
    return login_required_status(error.message);
  }
  // The session file stays, so a later call can succeed without a new sign-in. The user counts as
  // authenticated, but user_id, email and display_name are null because no account reply was read.
  IdentityStatus offline;
  offline.enabled = true;
  offline.authenticated = true;
  offline.mode = "offline";
  offline.message = "Offline — mencoba ulang. " + error.message;
  return offline;
}

Result<IdentityStatus> logout_identity(app::AppHandle& app) {
  // A configuration failure returns here, before the session is touched or anything is logged.
  const IdentityConfig config = TRY(identity_config());
  const auto stored = load_identity_session(app);
  // Skipped when the file is absent or unreadable, as there is no token to revoke; the local
  // removal below still runs.
  if (stored && *stored) {
    // Best effort: the reply and any failure are ignored.
    if (auto client = backend_http_client()) {
      HttpRequest request = client->request("POST", config.issuer + "/revoke");
      request.form_body({{"token", (*stored)->refresh_token}, {"client_id", config.client_id}});
      (void)http_send(request);
    }
  }
  // An unreadable session file is removed too, so signing out always leaves a clean state.
  clear_identity_session(app);
  append_identity_logout_log(app, "user_logout", "Logout diminta pengguna.");
  return login_required_status("Anda telah logout dari perangkat ini.");
}

}  // namespace tarvoni::commercial
