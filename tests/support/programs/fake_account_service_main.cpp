// The fake account service as a program: prints {"issuer": ..., "certificate": ...} on one line,
// then serves (scriptable through its "/__fake/" routes) until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "support/fake_account_service.hpp"

int main() {
  tarvoni::test::FakeAccountService service;
  service.enable_control_routes();
  std::cout << tarvoni::Json{{"issuer", service.issuer()}, {"certificate", service.certificate().string()}}.dump()
            << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}
