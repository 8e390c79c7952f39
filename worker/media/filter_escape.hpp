#pragma once
// One value placed in an ffmpeg filter graph as written on the command line: escaped for a filter
// option, then for the graph around it, so a path or text holding ':', ',', ';', '[', ']', '\''
// or '\\' stays one value and never adds a filter or a link.
#include <string>

namespace tarvoni::worker {

std::string graph_escape(const std::string& value);

}  // namespace tarvoni::worker
