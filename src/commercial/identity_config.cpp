/*
 * Builds the sign-in configuration from constants and environment settings, checks it, and
 * prepares HTTP clients whose limits are copied into each request they make. The settings are read
 * anew on every call, so nothing is cached between operations.
 */
#include "commercial/identity_config.hpp"

#include <cstdlib>

#include "core/url.hpp"

namespace tarvoni::commercial {
namespace {

std::string issuer_setting() {
  const char* value = std::getenv(kIssuerSetting);
  // An empty variable counts as unset. Trailing slashes are removed because callers append paths
  // such as "/token" straight to the issuer.
  std::string issuer = value != nullptr && *value != '\0' ? value : std::string(kDefaultIssuer);
  while (issuer.ends_with('/')) issuer.pop_back();
  return issuer;
}

std::optional<std::filesystem::path> ca_file_setting() {
  const char* value = std::getenv(kCaFileSetting);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

Result<IdentityConfig> check_identity_config(IdentityConfig config) {
  const auto issuer = parse_url(config.issuer);
  if (!issuer) return fail("IDENTITY_ISSUER tidak valid.");
  if (issuer->scheme != "https") return fail("IDENTITY_ISSUER harus HTTPS di production.");
  const auto redirect = parse_url(config.redirect_uri);
  if (!redirect) return fail("IDENTITY_REDIRECT_URI tidak valid.");
  // Plain HTTP is accepted only for these two host spellings, where the callback stays on this
  // machine. Other hosts need HTTPS.
  const bool loopback = redirect->scheme == "http" && (redirect->host == "127.0.0.1" || redirect->host == "localhost");
  if (redirect->scheme != "https" && !loopback) return fail("IDENTITY_REDIRECT_URI harus HTTPS atau loopback HTTP.");
  return config;
}

Result<IdentityConfig> identity_config() {
  return check_identity_config(
      IdentityConfig{issuer_setting(), std::string(kClientId), std::string(kRedirectUri), true});
}

// Starts a request with this client's limits; the caller adds headers and body.
HttpRequest HttpClient::request(std::string method, std::string url) const {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.connect_timeout = connect_timeout;
  request.timeout = timeout;
  request.user_agent = std::string(kUserAgent);
  request.ca_file = ca_file;
  // 64 << 20 is 67,108,864 bytes, or 64 MiB, as the cap on a reply body.
  request.max_body_bytes = 64u << 20;
  return request;
}

Result<HttpClient> backend_http_client() {
  HttpClient client;
  client.ca_file = ca_file_setting();
  return client;
}

HttpClient http_client_with(std::chrono::seconds connect_timeout, std::chrono::seconds timeout) {
  HttpClient client;
  client.connect_timeout = connect_timeout;
  client.timeout = timeout;
  client.ca_file = ca_file_setting();
  return client;
}

}  // namespace tarvoni::commercial
