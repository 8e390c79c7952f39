// Checks stream maps as set_multistream_layout_map and start_multistream do: one JSON value per
// line of standard input, one line of output each, "ok" or the refusal text. The interface's tests
// hand it the maps its stream-map dialog builds.
#include <iostream>
#include <string>

#include "core/json.hpp"
#include "multistream/stream_control.hpp"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto map = tarvoni::Json::parse(line, nullptr, false);
    if (map.is_discarded()) {
      std::cout << "not JSON\n";
      continue;
    }
    const auto checked = tarvoni::multistream::validate_manual_layout_map(map);
    std::cout << (checked ? std::string("ok") : checked.error()) << '\n';
  }
  return 0;
}
