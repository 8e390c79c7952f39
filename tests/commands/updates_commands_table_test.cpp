// The update commands' rows, called by name through the program's dispatcher: forms, argument
// keys, and the order that download and apply require (a check first, of the same version).
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "dispatch_helpers.hpp"
#include "states/managed_states.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"
#include "updates/update_state.hpp"

namespace tarvoni::commands {
namespace {

using testing::call;

class UpdatesCommandsTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  CommandDispatcher dispatcher{app, states};
};

TEST_F(UpdatesCommandsTest, RowsAndForms) {
  const auto table = default_command_table();
  for (const char* name : {"check_for_updates", "download_update", "apply_update"})
    EXPECT_EQ(table.find(name)->form, Form::Asynchronous) << name;
  EXPECT_EQ(table.find("download_update")->keys, (std::vector<std::string>{"version"}));
  EXPECT_EQ(table.find("apply_update")->keys, (std::vector<std::string>{"stagingPath", "version"}));
}

TEST_F(UpdatesCommandsTest, DownloadAndApplyNeedACheckOfTheSameVersion) {
  const std::string unchecked = "Periksa update kembali sebelum mengunduh atau menerapkan.";
  EXPECT_EQ(call(dispatcher, "download_update", {{"version", "2.1.0"}}).error(), unchecked);
  EXPECT_EQ(call(dispatcher, "apply_update", {{"stagingPath", "/tmp"}, {"version", "2.1.0"}}).error(), unchecked);

  states.update->progress.lock().value()->verified_release = updates::VerifiedRelease{.version = "2.1.0"};
  EXPECT_EQ(call(dispatcher, "download_update", {{"version", "2.1.1"}}).error(),
            "Manifest update sudah berubah. Periksa update kembali.");
  // A download already running refuses a second one.
  states.update->download_running = true;
  EXPECT_EQ(call(dispatcher, "download_update", {{"version", "2.1.0"}}).error(),
            "Download update lain masih berjalan.");
  // Not newer than the running program.
  states.update->progress.lock().value()->verified_release = updates::VerifiedRelease{.version = "2.0.3"};
  EXPECT_EQ(call(dispatcher, "apply_update", {{"stagingPath", "/tmp"}, {"version", "2.0.3"}}).error(),
            "Versi update tidak lebih baru dari versi yang sudah diterapkan.");
}

}  // namespace
}  // namespace tarvoni::commands
