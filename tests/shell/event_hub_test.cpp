/*
 * Checks EventHub, which records which window listens to which event and works out who gets a sent
 * one. It sends nothing itself: deliveries() returns window, handler number and listener id, and
 * the id from listen() is what unlisten() takes.
 */
#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

using tarvoni::shell::EventHub;
using Delivery = EventHub::Delivery;

namespace {

TEST(EventHub, EventsToEveryoneAndToOneLabel) {
  EventHub hub;
  auto main_any = hub.listen("main", "refresh", std::nullopt, 1);
  auto splash_any = hub.listen("splash", "refresh", std::nullopt, 2);
  auto main_for_editor = hub.listen("main", "refresh", std::string("editor-1"), 3);
  hub.listen("main", "other", std::nullopt, 4);

  // Sent to everyone, an event reaches even the listener bound to "editor-1", in the order of
  // registration. Sent to one label, it reaches listeners bound to that label and unbound
  // listeners in the window of that name, so "splash" leaves out both listeners of main.
  EXPECT_EQ(hub.deliveries("refresh", std::nullopt),
            (std::vector<Delivery>{{"main", 1, main_any}, {"splash", 2, splash_any}, {"main", 3, main_for_editor}}));
  EXPECT_EQ(hub.deliveries("refresh", std::string("splash")), (std::vector<Delivery>{{"splash", 2, splash_any}}));
  EXPECT_EQ(hub.deliveries("refresh", std::string("editor-1")), (std::vector<Delivery>{{"main", 3, main_for_editor}}));
  EXPECT_TRUE(hub.deliveries("refresh", std::string("nobody")).empty());
  EXPECT_TRUE(hub.deliveries("unknown", std::nullopt).empty());
}

TEST(EventHub, UnlistenOnlyFromItsOwnWindowAndForgetOnReload) {
  EventHub hub;
  auto a = hub.listen("main", "e", std::nullopt, 1);
  auto b = hub.listen("splash", "e", std::nullopt, 2);
  hub.unlisten("splash", a);  // another window cannot remove main's listener
  EXPECT_EQ(hub.deliveries("e", std::nullopt).size(), 2u);
  hub.unlisten("main", a);
  EXPECT_EQ(hub.deliveries("e", std::nullopt), (std::vector<Delivery>{{"splash", 2, b}}));
  // A window is forgotten by name alone, with no listener ids needed.
  hub.forget_window("splash");
  EXPECT_TRUE(hub.deliveries("e", std::nullopt).empty());
  EXPECT_NE(hub.listen("main", "e", std::nullopt, 5), a);  // ids are never reused
}

}  // namespace

namespace {

TEST(EventHub, TellsOfEachNewListenerOnceItIsRegistered) {
  EventHub hub;
  std::vector<std::string> heard;
  // The callback runs inside listen() and calls back into the hub, so listen() must be able to
  // bear that.
  hub.on_listen([&](const std::string& window, const std::string& event) {
    // Registered already: an event sent from here reaches it.
    EXPECT_FALSE(hub.deliveries(event, std::nullopt).empty());
    heard.push_back(window + ":" + event);
  });
  hub.listen("main", "page-process-restarted", std::nullopt, 1);
  // The callback gets the listening window, "splash", not the label it listens for.
  hub.listen("splash", "e", std::string("main"), 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"main:page-process-restarted", "splash:e"}));
}

}  // namespace
