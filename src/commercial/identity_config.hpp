#pragma once
// The fixed configuration of the sign-in and the HTTP clients that reach the account service.
//
// The account service's address is a setting: TARVONI_ACCOUNT_SERVICE_URL, defaulting to the real
// service. TARVONI_ACCOUNT_SERVICE_CA_FILE names an extra certificate to trust for this
// subsystem's HTTPS requests (the tests' own service uses a generated one); certificate checks
// always stay on.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

inline constexpr std::string_view kDefaultIssuer = "https://identity.obrelu.com";
inline constexpr const char* kIssuerSetting = "TARVONI_ACCOUNT_SERVICE_URL";
inline constexpr const char* kCaFileSetting = "TARVONI_ACCOUNT_SERVICE_CA_FILE";
inline constexpr std::string_view kClientId = "zedodavivir";
inline constexpr std::string_view kRedirectUri = "http://127.0.0.1:47831/callback";
inline constexpr std::string_view kUserAgent = "OBRELU-Zedodavivir/2.0.3";

struct IdentityConfig {
  std::string issuer;  // https origin without a trailing slash
  std::string client_id;
  std::string redirect_uri;
  bool enabled = true;
};

// Built on every use from the setting; fails with one of the four configuration messages.
Result<IdentityConfig> identity_config();
// The checks alone, for a configuration given whole.
Result<IdentityConfig> check_identity_config(IdentityConfig config);

// A blocking client: the settings every request of one operation gets.
struct HttpClient {
  std::chrono::milliseconds connect_timeout{8'000};
  std::chrono::milliseconds timeout{20'000};
  std::optional<std::filesystem::path> ca_file;

  HttpRequest request(std::string method, std::string url) const;
};

// The account-service client: 8 s to connect, 20 s per request.
Result<HttpClient> backend_http_client();
// A client with other time-outs (uploads, completion).
HttpClient http_client_with(std::chrono::seconds connect_timeout, std::chrono::seconds timeout);

}  // namespace tarvoni::commercial
