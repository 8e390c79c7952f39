/*
 * Makes outside text usable as a file or folder name in one pass over its UTF-8 bytes, followed by
 * a trim of both ends.
 */
#include "hook_queue/output_names.hpp"

#include "core/utf8.hpp"

namespace tarvoni::hook_queue {

std::string clean_file_name_text(std::string_view raw) {
  const std::string text = utf8_lossy(raw);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += '_';
        ++i;
        continue;
      }
    }
    // These are all ASCII values, and the bytes of longer UTF-8 characters are 0x80 or above, so
    // no such character is damaged.
    const bool forbidden = c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' ||
                           c == '\\' || c == '|' || c == '?' || c == '*';
    if (forbidden) {
      out += '_';
    } else if (c == '.' && !out.empty() && out.back() == '.') {
      continue;  // ".." and longer runs become one dot
    } else {
      out += static_cast<char>(c);
    }
  }
  // Trimming runs on the replaced text: " ..a/b. " becomes " .a_b. " and then "a_b". A text of
  // dots alone ends up empty, and the caller has to supply a name.
  auto is_trimmed = [](char c) { return c == ' ' || c == '.' || c == '\t'; };
  std::size_t begin = 0;
  std::size_t end = out.size();
  while (begin < end && is_trimmed(out[begin])) ++begin;
  while (end > begin && is_trimmed(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

}  // namespace tarvoni::hook_queue
