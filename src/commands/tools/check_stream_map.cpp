// Checks stream maps by the host's rules: one JSON value per line of standard input, one line of
// output each, "ok" or the refusal text. Without arguments it checks as set_multistream_layout_map
// and start_multistream do; with "--edit" as adjust_clip_timing checks the Edit Workspace's
// `layoutMap` text. The interface's tests hand it the maps its stream-map editors build.
#include <iostream>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "multistream/stream_control.hpp"
#include "results/layout_map_check.hpp"

int main(int argc, char** argv) {
  const bool edit = argc > 1 && std::string_view(argv[1]) == "--edit";
  std::string line;
  while (std::getline(std::cin, line)) {
    if (edit) {
      const auto checked = tarvoni::results::validate_layout_map_text(line);
      std::cout << (checked ? std::string("ok") : checked.error().message()) << '\n';
      continue;
    }
    const auto map = tarvoni::Json::parse(line, nullptr, false);
    if (map.is_discarded()) {
      std::cout << "not JSON\n";
      continue;
    }
    const auto checked = tarvoni::multistream::validate_manual_layout_map(map);
    std::cout << (checked ? std::string("ok") : checked.error().message()) << '\n';
  }
  return 0;
}
