// The fake release host as a program: prints {"metadata_url": ..., "certificate": ...} on one
// line, then takes one JSON command per line on its standard input and answers each with one
// JSON line, until its standard input closes:
//   {"component": {"version": v, "path": p, "file": f}}  serve the file's bytes as that component
//   {"publish": v}                                       sign and serve the manifest of release v
//   {"requests": true}                                   [{"path", "user_agent"}, ...] so far
#include <iostream>
#include <string>

#include "core/json.hpp"
#include "support/fake_release_server.hpp"
#include "support/temp_home.hpp"

int main() {
  tarvoni::test::FakeReleaseServer release;
  std::cout
      << tarvoni::Json{{"metadata_url", release.metadata_url()}, {"certificate", release.certificate().string()}}.dump()
      << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    auto command = tarvoni::Json::parse(line, nullptr, false);
    tarvoni::Json answer = {{"ok", true}};
    if (command.contains("component")) {
      const auto& c = command["component"];
      release.add_component(c["version"].get<std::string>(), c["path"].get<std::string>(),
                            tarvoni::testing::read_text(c["file"].get<std::string>()));
    } else if (command.contains("publish")) {
      release.publish(release.manifest(command["publish"].get<std::string>()));
    } else if (command.contains("requests")) {
      answer = tarvoni::Json::array();
      for (const auto& request : release.server().requests())
        answer.push_back({{"path", request.path}, {"user_agent", request.header("User-Agent")}});
    }
    std::cout << answer.dump() << std::endl;
  }
  return 0;
}
