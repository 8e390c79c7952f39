#pragma once
// GET requests to the download host. Redirects are followed here, hop by hop, so that no
// request ever leaves the host: each new address must pass the host rule before it is asked.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "updates/release_manifest.hpp"
#include "updates/trust_anchor.hpp"

namespace tarvoni::updates {

struct ReleaseGet {
  std::string url;  // already checked against the host rule
  std::string_view label;
  std::uint64_t cap = 0;             // body bytes kept at most; more marks the answer over the cap
  std::optional<std::string> range;  // "bytes=<start>-<end>"
  std::chrono::milliseconds timeout{20'000};
};

struct ReleaseAnswer {
  long status = 0;
  HttpHeaders headers;
  std::string body;
  std::string final_url;
  CheckedUrl final_address;
  bool over_cap = false;
  // A redirect that the host rule refused, with the rule's message; it was not followed.
  std::optional<std::string> redirect_error;
};

// Fails only when no answer came (libcurl's message).
Result<ReleaseAnswer> release_get(const ReleaseGet& request, const UpdateTrust& trust);

}  // namespace tarvoni::updates
