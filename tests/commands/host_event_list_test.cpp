// The host's list of events against its emitters, read from its own sources: every name handed
// to `emit_all`, `emit_to` or the shell's `deliver_event` (a text, or a `k...` constant written
// in the sources) is in kHostEventNames, and every listed name has an emitter. The page's
// HOST_EVENTS is checked against the list in web/test/host/eventList.test.ts.
#include "commands/host_event_list.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvoni::commands {
namespace {

namespace fs = std::filesystem;

struct Source {
  std::string where;
  std::string text;
};

std::vector<Source> host_sources() {
  std::vector<Source> sources;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(TARVONI_SOURCE_DIR) / "src")) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    sources.push_back({fs::relative(entry.path(), TARVONI_SOURCE_DIR).string(), text.str()});
  }
  return sources;
}

// The event names the sources emit, each with where it is emitted; a constant that no source
// gives a text is reported under "?<name>".
std::map<std::string, std::string> emitted_events(const std::vector<Source>& sources) {
  static const std::regex constant(R"re(\b(k[A-Z]\w*)\s*=\s*"([^"]+)")re");
  static const std::regex call(
      R"re(\b(?:emit_all|deliver_event)\(\s*([^,()]+?)\s*,|\bemit_to\(\s*[^,()]+,\s*([^,()]+?)\s*,)re");
  static const std::regex literal(R"re(^"([^"]+)"$)re");
  static const std::regex constant_name(R"re(^(?:\w+::)*(k[A-Z]\w*)$)re");
  std::map<std::string, std::string> constants;
  for (const auto& source : sources)
    for (std::sregex_iterator it(source.text.begin(), source.text.end(), constant), end; it != end; ++it)
      constants[(*it)[1]] = (*it)[2];
  std::map<std::string, std::string> events;
  for (const auto& source : sources) {
    for (std::sregex_iterator it(source.text.begin(), source.text.end(), call), end; it != end; ++it) {
      const std::string argument = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      std::smatch part;
      if (std::regex_match(argument, part, literal)) {
        events.emplace(part[1], source.where);
      } else if (std::regex_match(argument, part, constant_name)) {
        const auto found = constants.find(part[1]);
        events.emplace(found == constants.end() ? "?" + part[1].str() : found->second, source.where);
      }
      // Anything else is a parameter or a name the page chose (its own window events, which the
      // shell relays): not an event of the host.
    }
  }
  return events;
}

std::vector<std::string> differences(const std::map<std::string, std::string>& emitted) {
  const std::set<std::string> listed(std::begin(kHostEventNames), std::end(kHostEventNames));
  std::vector<std::string> lines;
  for (const auto& [name, where] : emitted)
    if (!listed.contains(name)) lines.push_back(where + " emits " + name + ", missing from kHostEventNames");
  for (const auto& name : listed)
    if (!emitted.contains(name)) lines.push_back("kHostEventNames lists " + name + ", which nothing emits");
  return lines;
}

TEST(HostEventList, NamesEveryEventTheHostEmitsAndNothingElse) {
  const auto emitted = emitted_events(host_sources());
  EXPECT_GE(emitted.size(), std::size(kHostEventNames));
  EXPECT_EQ(differences(emitted), std::vector<std::string>());
}

TEST(HostEventList, AnUndeclaredEventFails) {
  const std::vector<Source> planted = {
      {"src/a.cpp", R"(constexpr std::string_view kPlantedEvent = "planted-by-constant";
void f(app::AppHandle& app) {
  (void)app.emit_all("planted-event", Json::object());
  (void)app.emit_to("main", planted::kPlantedEvent, Json::object());
  (void)app.emit_all(kNoSuchConstant, Json::object());
  (void)app.emit_all(name_from_the_page, Json::object());
})"},
  };
  const auto emitted = emitted_events(planted);
  EXPECT_EQ(emitted, (std::map<std::string, std::string>{{"planted-event", "src/a.cpp"},
                                                         {"planted-by-constant", "src/a.cpp"},
                                                         {"?kNoSuchConstant", "src/a.cpp"}}));
  const auto lines = differences(emitted);
  for (const char* name : {"planted-event", "planted-by-constant", "?kNoSuchConstant"})
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("src/a.cpp emits ") + name + ", missing from kHostEventNames"),
              lines.end())
        << name;
}

}  // namespace
}  // namespace tarvoni::commands
