// Prints the program's command table as JSON (names, form, argument keys and kinds). The
// interface's tests compare it with the interface's own list of host commands.
#include <iostream>

#include "commands/command_list.hpp"

int main() {
  std::cout << tarvoni::commands::command_list_json(tarvoni::commands::default_command_table()).dump(2) << '\n';
  return 0;
}
