/*
 * Gives back the launch's one argument if it parses as a URL of a known scheme, and nothing
 * otherwise.
 */
#include "shell/deep_link_arguments.hpp"

#include <algorithm>
#include <cctype>

#include "core/url.hpp"

namespace tarvoni::shell {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::optional<std::string> deep_link_from_arguments(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& schemes) {
  if (arguments.size() != 2) return std::nullopt;
  const std::string& address = arguments[1];
  auto parsed = parse_url(address);
  if (!parsed) return std::nullopt;
  // Both sides are lowered for the comparison only: ABC:x matches a listed abc, while the address
  // is returned exactly as it was given.
  const std::string scheme = lower(parsed->scheme);
  bool known = std::any_of(schemes.begin(), schemes.end(), [&](const std::string& s) { return lower(s) == scheme; });
  if (!known) return std::nullopt;
  return address;
}

}  // namespace tarvoni::shell
