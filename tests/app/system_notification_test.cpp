/*
 * Checks that a notification's title and body are limited in length, handed on unchanged and
 * answered with the notifier's own failure. Most tests pass in a notifier that records its calls.
 * One test sends through the real desktop notifier to a fake service on a private session bus,
 * where markup characters do have to be escaped.
 */
#include "app/system_notification.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_notification_server.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

// Records each call before answering, so a call that is made to fail shows up in the list too. An
// empty failure text means success.
class RecordingNotifier : public platform::Notifier {
 public:
  struct Shown {
    std::string title;
    std::string body;
  };
  Status notify(std::string_view title, std::string_view body) override {
    shown.push_back({std::string(title), std::string(body)});
    if (!failure.empty()) return fail(failure);
    return {};
  }
  std::vector<Shown> shown;
  std::string failure;
};

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SystemNotification, LengthLimitsCountUtf8Bytes) {
  struct Case {
    std::string title;
    std::string message;
    bool accepted;
  };
  // The limits are 80 bytes for the title and 240 for the message: exactly that much is accepted
  // and one byte more is refused. The multi-byte rows would come out differently if characters
  // were counted.
  const Case cases[] = {
      {std::string(80, 't'), std::string(240, 'm'), true},
      {std::string(81, 't'), "", false},
      {"", std::string(241, 'm'), false},
      {repeat("\xE2\x82\xAC", 26), "", true},   // 26 x 3 bytes = 78
      {repeat("\xE2\x82\xAC", 30), "", false},  // 30 characters but 90 bytes
      {"", repeat("\xC3\xA9", 121), false},     // 242 bytes
      {"", "", true},
  };
  for (const auto& c : cases) {
    // A new notifier for each case, so the number of shown notifications belongs to that case
    // alone.
    RecordingNotifier notifier;
    auto result = show_system_notification(notifier, c.title, c.message);
    EXPECT_EQ(result.has_value(), c.accepted) << c.title.size() << "/" << c.message.size();
    if (c.accepted) {
      // This holds for the empty title and message as well: they are shown, not dropped.
      EXPECT_EQ(notifier.shown.size(), 1u);
    } else {
      EXPECT_EQ(result.error(), "Teks notifikasi terlalu panjang.");
      EXPECT_TRUE(notifier.shown.empty()) << "nothing is shown for a refused text";
    }
  }
}

TEST(SystemNotification, TextReachesTheNotifierVerbatim) {
  // Quotes, script and markup characters are data: nothing is escaped or doubled on the way.
  const std::string title = "Klip 'Bos' selesai";
  // Holds quotes, markup, shell substitutions and a line break, so any quoting or expansion on the
  // way would change the text.
  const std::string message = "Rani's clip <b>done</b> & \"ready\"; $(rm -rf ~) `id` ${x}\nline two";
  RecordingNotifier notifier;
  ASSERT_TRUE(show_system_notification(notifier, title, message));
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, title);
  EXPECT_EQ(notifier.shown[0].body, message);
}

TEST(SystemNotification, NotifierFailureIsAnswered) {
  RecordingNotifier notifier;
  notifier.failure = "Connection refused (os error 111)";
  auto result = show_system_notification(notifier, "a", "b");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Connection refused (os error 111)");
}

// The real desktop notifier end to end, on a private session bus with a fake notification
// service (GLib keeps one session-bus connection per process: this is the only test here that
// uses a bus).
TEST(SystemNotification, ReachesTheDesktopNotificationServiceAsTyped) {
  testing::TempDir folder("tarvoni-bus");
  auto bus = testing::PrivateSessionBus::start(folder.path());
  // A machine that cannot start a session bus skips the test instead of failing it.
  if (!bus) GTEST_SKIP() << "no private session bus could be started: " << bus.error();
  testing::ScopedEnvironment environment;
  // Must be set before the first notification, because GLib takes the address when it opens its
  // connection and then keeps that connection.
  environment.set("DBUS_SESSION_BUS_ADDRESS", (*bus)->address());
  // The fake service announces body markup, and that is why the body is expected in escaped form
  // below; the title is still compared unescaped.
  auto server = testing::FakeNotificationServer::start((*bus)->address(), {"body", "body-markup"});
  ASSERT_TRUE(server) << server.error();

  const std::string title = "Klip 'Bos' selesai";
  const std::string message = "Rani's clip <b>done</b> & ready";
  auto shown = show_system_notification(title, message);
  ASSERT_TRUE(shown) << shown.error();
  const auto received = (*server)->notifications();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].app_name, "Tarvoni");
  EXPECT_EQ(received[0].summary, title);
  // A markup-rendering service gets the markup characters escaped, so they show as typed.
  EXPECT_EQ(received[0].body, "Rani's clip &lt;b&gt;done&lt;/b&gt; &amp; ready");

  EXPECT_EQ(show_system_notification(std::string(81, 't'), "").error(), "Teks notifikasi terlalu panjang.");
  // The count stays at 1: the text that was too long was refused before it reached the service.
  EXPECT_EQ((*server)->notifications().size(), 1u);
}

}  // namespace
}  // namespace tarvoni::app
