// Addresses as the host reads them: the plain absolute-URL reader (query pairs, percent-decoding),
// the browser-rule reader used for policy checks, and the sign-in callback's request target,
// which the host reads as an address on the loopback origin.
#include <cstdlib>

#include "core/url.hpp"
#include "fuzz/fuzz_input.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  if (const auto url = parse_url(text)) {
    (void)url->query_value("state");
    for (char c : url->scheme)
      if (c >= 'A' && c <= 'Z') std::abort();  // the scheme comes back lower-case
  } else if (url.error().empty()) {
    std::abort();
  }
  const bool http = is_http_url(text);
  if (const auto web = parse_web_url(text)) {
    if (web->host && web->host->empty()) std::abort();
  } else if (http && web.error().empty()) {
    std::abort();
  }
  (void)percent_decode(text);
  // Encoded and decoded, a text comes back as it was.
  if (percent_decode(percent_encode(text)) != text) std::abort();
  (void)parse_url("http://127.0.0.1" + std::string(text));
  return 0;
}
