// Without any session bus a notification fails with a message instead of hanging or crashing.
#include <gtest/gtest.h>

#include "platform/notifier.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

TEST(NotifierWithoutBus, FailsWithAClearMessage) {
  testing::TempDir dir;
  testing::ScopedEnvironment env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus-here").string());
  env.unset("DISPLAY");
  auto notifier = desktop_notifier("Tarvoni");
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto shown = notifier->notify("title", "body");
    ASSERT_FALSE(shown);
    EXPECT_TRUE(shown.error().starts_with("No notification service answered: ")) << shown.error();
  }
}

}  // namespace
}  // namespace tarvoni::platform
