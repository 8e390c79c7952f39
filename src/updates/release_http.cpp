/*
 * Sends a GET request and follows its redirects itself, putting each new address through
 * check_update_url before it is requested. The sinks given to http_send stop a transfer early: at
 * the head for a status outside 200 to 299, or when the announced or received size exceeds the
 * cap. Such stops look like failed sends, so flags shared with the sinks tell them apart from real
 * ones. A refused redirect, an HTTP error and an oversized body all return as answers for the
 * caller to judge.
 */
#include "updates/release_http.hpp"

#include <cstdlib>

#include "app/program_version.hpp"

namespace tarvoni::updates {

namespace {

// hop counts from 0, so at most six requests are sent; a redirect in the sixth answer is returned
// unfollowed with its 3xx status.
constexpr int kRedirectLimit = 5;

// The address a Location header names, relative to the address that answered.
std::string resolve_location(const std::string& from, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const std::size_t scheme_end = from.find("://");
  const std::size_t authority_end = from.find('/', scheme_end + 3);
  const std::string origin = authority_end == std::string::npos ? from : from.substr(0, authority_end);
  if (location.starts_with("//")) return from.substr(0, scheme_end + 1) + location;
  if (location.starts_with("/")) return origin + location;
  std::string base =
      authority_end == std::string::npos ? origin + "/" : from.substr(0, from.find_first_of("?#", authority_end));
  return base.substr(0, base.rfind('/') + 1) + location;
}

}  // namespace

Result<ReleaseAnswer> release_get(const ReleaseGet& request, const UpdateTrust& trust) {
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    // A fresh answer for each hop keeps the headers and flags of an earlier redirect out of the
    // result.
    ReleaseAnswer answer;
    answer.final_url = url;
    auto checked = check_update_url(url, request.label, trust.host);
    if (!checked) {
      answer.redirect_error = checked.error();
      return answer;
    }
    answer.final_address = *checked;

    HttpRequest http{.url = url,
                     .timeout = request.timeout,
                     .user_agent = "Tarvoni/" + std::string(app::program_version()),
                     .ca_file = trust.ca_file};
    if (request.range) http.header("Range", *request.range);
    // The status is looked at first: only a success's body is read, and at most the cap of it. A
    // redirect or a failure is answered by its head alone, whatever body it carries.
    bool head_only = false;
    http.head_sink = [&answer, &head_only, cap = request.cap](long status, const HttpHeaders& headers) -> Status {
      answer.status = status;
      answer.headers = headers;
      if (status < 200 || status > 299) {
        head_only = true;
        return fail("head only");
      }
      for (const auto& [key, value] : headers) {
        if (key != "content-length") continue;
        char* end = nullptr;
        const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str() && length > cap) {
          answer.over_cap = true;
          return fail("over the cap");
        }
      }
      return {};
    };
    http.body_sink = [&answer, cap = request.cap](std::string_view chunk) -> Status {
      if (answer.body.size() + chunk.size() > cap) {
        // One byte past the cap is kept, so the body's size alone also shows the excess: with a
        // cap of 1,024 and 1,000 bytes held, a chunk of 100 adds 25. Until then the body is no
        // longer than the cap, so the subtraction cannot wrap.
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
      if (!head_only) return fail(response.error());
    } else {
      answer.status = response->status;
      answer.headers = response->headers;
    }
    std::optional<std::string> location;
    for (const auto& [key, value] : answer.headers)
      if (key == "location" && !location) location = value;
    const bool redirect = answer.status >= 300 && answer.status < 400 && location;
    if (!redirect || hop == kRedirectLimit) return answer;
    url = resolve_location(url, *location);
  }
}

}  // namespace tarvoni::updates
