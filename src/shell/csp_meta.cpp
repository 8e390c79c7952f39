/*
 * Builds a copy of the document with the policy's meta element inserted, the policy escaped so
 * that it stays within the attribute's quotes. One search over the text finds where the head's
 * opening tag ends. Without a head it is run again for the html tag, then for the doctype, and a
 * new head is opened at the place found.
 */
#include "shell/csp_meta.hpp"

#include <algorithm>
#include <cctype>

namespace tarvoni::shell {

namespace {

// Each character is looked at once and the result is not read again, so the ampersands of entities
// written here are not escaped a second time.
std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Position just after the opening tag `<name` (followed by '>' or white space), or npos.
std::size_t after_opening_tag(std::string_view html, std::string_view name) {
  // Lowering changes bytes one for one, so a position found in the copy also holds in html, which
  // is what the callers cut.
  std::string lowered(html);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string needle = "<" + std::string(name);
  for (std::size_t at = lowered.find(needle); at != std::string::npos; at = lowered.find(needle, at + 1)) {
    std::size_t next = at + needle.size();
    if (next >= lowered.size()) return std::string_view::npos;
    char c = lowered[next];
    if (c != '>' && !std::isspace(static_cast<unsigned char>(c))) continue;  // e.g. <header>
    std::size_t close = lowered.find('>', next);
    return close == std::string::npos ? std::string_view::npos : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string with_csp_meta(std::string_view html, std::string_view policy) {
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escape_attribute(policy) + "\">";
  std::size_t at = after_opening_tag(html, "head");
  if (at == std::string_view::npos) {
    // No head element: open one right after <html>, or after the doctype, or at the start.
    std::size_t split = after_opening_tag(html, "html");
    if (split == std::string_view::npos) split = after_opening_tag(html, "!doctype");
    if (split == std::string_view::npos) split = 0;
    std::string out(html.substr(0, split));
    out += "<head>" + meta + "</head>";
    out += html.substr(split);
    return out;
  }
  std::string out(html.substr(0, at));
  out += meta;
  out += html.substr(at);
  return out;
}

}  // namespace tarvoni::shell
