// The fake AI service as a program: prints {"base_url": ...} on one line, then serves (scriptable
// through its "/__fake/" routes) until its standard input closes.
#include <iostream>
#include <string>

#include "support/fake_ai_service.hpp"

int main() {
  tarvoni::test::FakeAiService service;
  service.enable_control_routes();
  std::cout << tarvoni::Json{{"base_url", service.base_url()}}.dump() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}
