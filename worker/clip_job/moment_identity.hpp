#pragma once
// The id of a clip's moment: the same moment of the same source keeps its id across runs (a
// retried hook item), while moments of other sources or other times never share one, so the
// results catalogue only calls true repeats duplicates.
#include <string>
#include <string_view>

namespace tarvoni::worker {

// "moment-" and 16 hexadecimal digits of the SHA-256 of the source (its address, else its
// path) and the moment's start in whole milliseconds.
std::string moment_identity(std::string_view source, double start_seconds);

}  // namespace tarvoni::worker
