/*
 * Escapes text in two passes, option level first, because ffmpeg undoes the graph level first.
 */
#include "worker/media/filter_escape.hpp"

namespace tarvoni::worker {

std::string graph_escape(const std::string& value) {
  std::string option;
  for (char c : value) {
    if (c == '\\' || c == ':' || c == '\'') option.push_back('\\');
    option.push_back(c);
  }
  std::string graph;
  for (char c : option) {
    // Doubles the first pass's backslashes too: a lone : became \: and ends as \\: here.
    if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';') graph.push_back('\\');
    graph.push_back(c);
  }
  return graph;
}

}  // namespace tarvoni::worker
