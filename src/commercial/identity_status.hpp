#pragma once
// Whether and as whom the user is signed in (get_identity_status), and signing out
// (logout_identity). Both answer an IdentityStatus.
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "commercial/backend_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

struct IdentityStatus {
  bool enabled = true;
  bool authenticated = false;
  std::string mode;  // "development", "login-required", "online", "offline"
  std::optional<std::string> user_id;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  bool has_phone = false;
  std::string message;

  // All eight members in this order; absent texts are null.
  OrderedJson to_json() const;
};

IdentityStatus login_required_status(std::string message);
IdentityStatus development_status();

// The account service's reply to the account read: a failure status gives its kind and message;
// a success must carry the id and email texts (display_name a text or null, has_phone a boolean),
// else "Membaca akun gagal: respons server tidak valid.".
BackendResult<IdentityStatus> read_account_reply(const HttpResponse& reply);

// The account read ("/zedodavivir/me") with the given session, refreshing it when stale or
// after a 401.
BackendResult<IdentityStatus> read_identity_account(app::AppHandle& app, const IdentityConfig& config,
                                                    const IdentitySession& session);

Result<IdentityStatus> identity_status(app::AppHandle& app);
Result<IdentityStatus> logout_identity(app::AppHandle& app);

// The answer when the stored session exists but cannot be read (damaged, or protected for
// another user): the user must sign in again, which replaces it.
inline constexpr const char* kUnreadableSessionMessage =
    "Sesi login tersimpan tidak dapat dibaca. Silakan login ulang.";

}  // namespace tarvoni::commercial
