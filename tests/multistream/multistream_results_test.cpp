// The multi-stream commands that exist before the manager: called by name through the program's
// dispatcher, against a temporary HOME.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "multistream/multistream_state.hpp"
#include "states/managed_states.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"
#include "../commands/dispatch_helpers.hpp"

namespace tarvoni::multistream {
namespace {

namespace fs = std::filesystem;
using testing::call;

class MultiStreamResultsTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  // Must stay below app and states: members are built in declaration order, and the dispatcher is
  // given both.
  commands::CommandDispatcher dispatcher{app, states};
};

TEST_F(MultiStreamResultsTest, ResultsFolderIsTheOutputRootOrTheGivenFolderCreated) {
  const fs::path root = home.videos() / "Zedodavivir";
  ASSERT_FALSE(fs::exists(root));
  // The answer is compared as JSON text, so the expected path is dumped too, which adds the quotes
  // and escapes.
  EXPECT_EQ(call(dispatcher, "prepare_multistream_results", Json::object()).value(), Json(root.string()).dump());
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_FALSE(fs::exists(root / "Livestream"));  // the party renders make their own folder

  const fs::path chosen = root / "Live";
  EXPECT_EQ(call(dispatcher, "prepare_multistream_results", Json{{"renderOutputDir", chosen.string()}}).value(),
            Json(chosen.string()).dump());
  EXPECT_TRUE(fs::is_directory(chosen));

  // A regular file cannot have a folder beneath it, so asking for a-file/sub makes the creation
  // fail whatever rights the test runs with.
  const fs::path file = home.dir().path() / "a-file";
  { std::ofstream(file) << "x"; }
  auto refused = call(dispatcher, "prepare_multistream_results", Json{{"renderOutputDir", (file / "sub").string()}});
  ASSERT_FALSE(refused);
  // rfind with start position 0 can match at the very beginning alone, which makes this a prefix
  // test. The rest of the message is left open.
  EXPECT_EQ(refused.error().rfind("Folder render", 0), 0u) << refused.error();
}

TEST_F(MultiStreamResultsTest, ShutdownWithoutAManagerDoesNothing) {
  EXPECT_EQ(call(dispatcher, "shutdown_multistream", Json::object()).value(), "null");
  auto manager = states.multistream->manager.lock();
  // The lock itself must succeed before the optional behind it is read; an empty optional then
  // means that the shutdown left no manager behind.
  ASSERT_TRUE(manager);
  EXPECT_FALSE((*manager)->has_value());
}

}  // namespace
}  // namespace tarvoni::multistream
