// Notifications reach a real (private) session bus and a fake notification service on it.
// GLib keeps one session-bus connection per process, so this program uses one bus throughout;
// the case without any bus lives in notifier_no_bus_test.cpp.
#include "platform/notifier.hpp"

#include <gtest/gtest.h>

#include "support/fake_notification_server.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

using testing::FakeNotificationServer;
using testing::ReceivedNotification;

// Shares one bus address between the tests, while each test starts its own notification server. A
// server lives in a local variable of its test, so it is destroyed before the next test begins.
class NotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto address = testing::test_session_bus_address();
    ASSERT_TRUE(address) << address.error();
    address_ = *address;
  }

  // Starts a fake service that announces the given capabilities. On failure it records the error
  // and returns null, so callers assert the pointer before they use it.
  std::unique_ptr<FakeNotificationServer> serve(std::vector<std::string> capabilities = {"body"}) {
    auto server = FakeNotificationServer::start(address_, std::move(capabilities));
    if (!server) {
      ADD_FAILURE() << server.error();
      return nullptr;
    }
    return std::move(*server);
  }

  // Static because SetUpTestSuite runs once, before any fixture object exists.
  static inline std::string address_;
};

TEST_F(NotifierTest, TitleAndBodyArriveAsWritten) {
  auto server = serve();
  ASSERT_TRUE(server);
  auto notifier = desktop_notifier("Tarvoni");
  // The texts hold quotes, shell syntax, line breaks, markup, JSON, non-ASCII letters and an empty
  // body. This server announces only "body", so even the markup must arrive unescaped.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Render selesai", "3 klip siap di folder \"Videos\""},
      {"It's $(rm -rf ~) `id` ${HOME}", "line one\nline two\r\n\ttabbed; echo 'x' | sh"},
      {"<b>not bold</b> & friends", "{\"json\": [1, 2]} <script>alert(1)</script>"},
      {"ünïcödé 🎬", ""},
  };
  for (const auto& [title, body] : texts) {
    auto shown = notifier->notify(title, body);
    ASSERT_TRUE(shown) << shown.error();
  }
  const auto received = server->notifications();
  // The count must match before the loop indexes both lists with the same i.
  ASSERT_EQ(received.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(received[i].app_name, "Tarvoni");
    EXPECT_EQ(received[i].summary, texts[i].first);
    EXPECT_EQ(received[i].body, texts[i].second);
  }
}

TEST_F(NotifierTest, MarkupIsEscapedForServersThatRenderIt) {
  // Announcing "body-markup" is what turns escaping on. In the body & becomes &amp; and < becomes
  // &lt;, while both kinds of quotes stay as they are.
  auto server = serve({"body", "body-markup"});
  ASSERT_TRUE(server);
  ASSERT_TRUE(desktop_notifier("Tarvoni")->notify("A <title>", "Tom & \"Jerry\" <i>'s</i>"));
  const auto received = server->notifications();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].summary, "A <title>");  // summaries are never markup
  EXPECT_EQ(received[0].body, "Tom &amp; \"Jerry\" &lt;i&gt;'s&lt;/i&gt;");
}

TEST_F(NotifierTest, InvalidUtf8IsRepairedNotRefused) {
  auto server = serve();
  ASSERT_TRUE(server);
  // The byte ff can't occur in UTF-8, and c3 needs a continuation byte, which 28 is not. Each bad
  // byte becomes U+FFFD, written ef bf bd, and the 28 survives as "(".
  auto shown = desktop_notifier("Tarvoni")->notify("bad \xff title", "body \xc3\x28");
  ASSERT_TRUE(shown) << shown.error();
  const auto received = server->notifications();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].summary, "bad \xef\xbf\xbd title");
  EXPECT_EQ(received[0].body, "body \xef\xbf\xbd(");
}

TEST_F(NotifierTest, ABusWithoutANotificationServiceFailsClearly) {
  // No server is started before this call, so the bus is there but nobody owns the notification
  // name.
  auto shown = desktop_notifier("Tarvoni")->notify("title", "body");
  ASSERT_FALSE(shown);
  EXPECT_TRUE(shown.error().starts_with("No notification service answered: ")) << shown.error();
  EXPECT_NE(shown.error().find("org.freedesktop.Notifications"), std::string::npos) << shown.error();

  // Once a service appears, the same program reaches it.
  auto server = serve();
  ASSERT_TRUE(server);
  ASSERT_TRUE(desktop_notifier("Tarvoni")->notify("title", "body"));
  EXPECT_EQ(server->notifications().size(), 1u);
}

}  // namespace
}  // namespace tarvoni::platform
