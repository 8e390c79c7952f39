// Prints the program's command table as JSON (names, form, argument keys and kinds), or with
// "--error-codes" the names of the codes an answer's error may carry. The interface's tests compare
// them with the interface's own lists (web/host/commands.ts, web/host/errors.ts).
#include <iostream>
#include <string_view>

#include "commands/command_list.hpp"
#include "core/result.hpp"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "--error-codes") {
    tarvoni::Json codes = tarvoni::Json::array();
    for (const auto code : tarvoni::kAllErrorCodes) codes.push_back(std::string(tarvoni::error_code_name(code)));
    std::cout << codes.dump(2) << '\n';
    return 0;
  }
  std::cout << tarvoni::commands::command_list_json(tarvoni::commands::default_command_table()).dump(2) << '\n';
  return 0;
}
