#pragma once
// Signing in to the account service: the authorization-code flow with PKCE (S256) and a redirect
// to a listener of ours on the loopback address. begin_identity_login answers the authorisation
// address at once; a detached thread waits for the browser, exchanges the code, stores the
// session, reads the account and sends exactly one "identity-event".
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "commercial/identity_config.hpp"
#include "commercial/identity_state.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

struct IdentityLoginStart {
  std::string auth_url;
  OrderedJson to_json() const { return OrderedJson{{"auth_url", auth_url}}; }
};

struct PkceValues {
  std::string code_verifier;   // three hyphenated UUIDs, 108 characters
  std::string code_challenge;  // base64url of SHA-256 of the verifier, no padding
  std::string state;           // one hyphenated UUID
};
PkceValues make_pkce_values();
std::string pkce_challenge(std::string_view verifier);

// issuer + "/authorize" with the seven parameters, form-encoded, in their fixed order.
Result<std::string> build_authorize_url(const IdentityConfig& config, const PkceValues& pkce);

// How long one browser connection may take to send its request line; a connection that stays
// silent longer is dropped and the wait goes on.
inline constexpr std::chrono::milliseconds kCallbackReadLimit{5'000};

Result<IdentityLoginStart> begin_identity_login(app::AppHandle& app, IdentityState& state);
// The same with a given configuration (tests listen on a port of their own).
Result<IdentityLoginStart> begin_identity_login(app::AppHandle& app, IdentityState& state,
                                                const IdentityConfig& config);
// Sets `cancel` only while a sign-in runs; always answers null.
void cancel_identity_login(IdentityState& state);

// The page answered to the browser: 138 bytes of body on success, 149 on failure.
std::string login_page_response(bool success);

}  // namespace tarvoni::commercial
