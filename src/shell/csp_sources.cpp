/*
 * Copies the policy part by part, splitting at semicolons, and adds the source to the parts whose
 * first word is a wanted directive. A part is copied to the output first, and the source is then
 * inserted into that copy. White space and semicolons stay as they were, down to empty parts.
 */
#include "shell/csp_sources.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tarvoni::shell {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_space(text[end])) ++end;
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::string with_source(std::string_view policy, std::initializer_list<std::string_view> directives,
                        std::string_view source) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t end = policy.find(';', at);
    std::string_view part = policy.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    out += part;
    auto tokens = words(part);
    // A part with no words, as after a closing semicolon, has no name to compare. Names match
    // whatever their case, the source only exactly.
    if (!tokens.empty() &&
        std::any_of(directives.begin(), directives.end(),
                    [&](std::string_view name) { return equal_ignoring_case(tokens.front(), name); }) &&
        std::find(tokens.begin() + 1, tokens.end(), source) == tokens.end()) {
      // Keep any white space that ended the directive after the new source.
      std::size_t kept = part.size();
      while (kept > 0 && is_space(part[kept - 1])) --kept;
      // For "img-src 'self' " part.size() is 15 and kept is 14, so the source goes in one position
      // before the end of out.
      out.insert(out.size() - (part.size() - kept), " " + std::string(source));
    }
    if (end == std::string_view::npos) break;
    out += ';';
    at = end + 1;
  }
  return out;
}

}  // namespace tarvoni::shell
