#include "updates/release_http.hpp"

#include "app/program_version.hpp"

namespace tarvoni::updates {

namespace {

constexpr int kRedirectLimit = 5;

// The address a Location header names, relative to the address that answered.
std::string resolve_location(const std::string& from, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const std::size_t scheme_end = from.find("://");
  const std::size_t authority_end = from.find('/', scheme_end + 3);
  const std::string origin = authority_end == std::string::npos ? from : from.substr(0, authority_end);
  if (location.starts_with("//")) return from.substr(0, scheme_end + 1) + location;
  if (location.starts_with("/")) return origin + location;
  std::string base = authority_end == std::string::npos ? origin + "/" : from.substr(0, from.find_first_of("?#", authority_end));
  return base.substr(0, base.rfind('/') + 1) + location;
}

}  // namespace

Result<ReleaseAnswer> release_get(const ReleaseGet& request, const UpdateTrust& trust) {
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    ReleaseAnswer answer;
    answer.final_url = url;
    auto checked = check_update_url(url, request.label, trust.host);
    if (!checked) {
      answer.redirect_error = checked.error();
      return answer;
    }
    answer.final_address = *checked;

    HttpRequest http{.url = url, .timeout = request.timeout, .user_agent = "Tarvoni/" + std::string(app::program_version()), .ca_file = trust.ca_file};
    if (request.range) http.header("Range", *request.range);
    http.body_sink = [&answer, cap = request.cap](std::string_view chunk) -> Status {
      if (answer.body.size() + chunk.size() > cap) {
        answer.body.append(chunk.substr(0, cap + 1 - answer.body.size()));
        answer.over_cap = true;
        return fail("over the cap");
      }
      answer.body.append(chunk);
      return {};
    };
    http.max_body_bytes = static_cast<std::size_t>(request.cap) + (64u << 10);
    auto response = http_send(http);
    if (!response) {
      if (answer.over_cap) return answer;
      return fail(response.error());
    }
    answer.status = response->status;
    answer.headers = response->headers;
    const bool redirect = response->status >= 300 && response->status < 400 && response->header("location");
    if (!redirect || hop == kRedirectLimit) return answer;
    url = resolve_location(url, *response->header("location"));
  }
}

}  // namespace tarvoni::updates
