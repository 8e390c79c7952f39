// Opening and revealing: the argv handed to `gio` (a recording fake on PATH), and the file
// manager request on a private session bus, with the fallback when no file manager answers.
#include "platform/desktop_opener.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/fake_notification_server.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

namespace fs = std::filesystem;
using testing::FakeFileManager;
using testing::ScopedEnvironment;
using testing::TempDir;

// Arguments separated by NUL, so any byte survives the round trip.
constexpr const char* kFakeGio = R"(#!/bin/sh
printf '%s\0' "$@" >> "$FAKE_GIO_RECORD"
printf '\n' >> "$FAKE_GIO_RECORD"
if [ -n "$FAKE_GIO_STDERR" ]; then printf '%s\n' "$FAKE_GIO_STDERR" >&2; fi
exit "${FAKE_GIO_EXIT:-0}"
)";

class DesktopOpenerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto address = testing::test_session_bus_address();
    ASSERT_TRUE(address) << address.error();
    address_ = *address;
  }

  void SetUp() override {
    const auto gio = dir.write_file("bin/gio", kFakeGio);
    fs::permissions(gio, fs::perms::owner_all);
    env.set("PATH", (dir.path() / "bin").string() + ":" + std::getenv("PATH"));
    env.set("FAKE_GIO_RECORD", record().string());
  }

  fs::path record() const { return dir.path() / "gio-calls"; }

  // Every call's arguments.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> result;
    auto text = testing::read_text_file(record());
    if (!text) return result;
    std::vector<std::string> current;
    std::string argument;
    for (std::size_t i = 0; i < text->size(); ++i) {
      const char c = (*text)[i];
      if (c == '\0') {
        current.push_back(std::exchange(argument, {}));
      } else if (c == '\n' && argument.empty()) {
        result.push_back(std::exchange(current, {}));
      } else {
        argument += c;
      }
    }
    return result;
  }

  static inline std::string address_;
  TempDir dir{"tarvoni-opener"};
  ScopedEnvironment env;
};

TEST_F(DesktopOpenerTest, OpenPassesAddressesAsGivenAndPathsAsAbsolutePaths) {
  const fs::path cwd = fs::current_path();
  struct Case {
    std::string target;
    std::string argument;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a b?x=1&y=$(id)", "https://example.com/a b?x=1&y=$(id)"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"file:///tmp/clip%20one.mp4", "file:///tmp/clip%20one.mp4"},
      {"/videos/clip \"one\"; rm -rf ~.mp4", "/videos/clip \"one\"; rm -rf ~.mp4"},
      {"relative/clip.mp4", (cwd / "relative/clip.mp4").string()},
      {"-rf", (cwd / "-rf").string()},
      {"--help", (cwd / "--help").string()},
      {"line\nbreak", (cwd / "line\nbreak").string()},
  };
  auto opener = desktop_opener();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto opened = opener->open(c.target);
    EXPECT_TRUE(opened) << opened.error();
  }
  const auto made = calls();
  ASSERT_EQ(made.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].target);
    EXPECT_EQ(made[i], (std::vector<std::string>{"open", cases[i].argument}));
  }
}

TEST_F(DesktopOpenerTest, OpenFailures) {
  auto opener = desktop_opener();
  env.set("FAKE_GIO_EXIT", "2");
  env.set("FAKE_GIO_STDERR", "gio: file:///x: Error when getting information for file \xe2\x80\x9c/x\xe2\x80\x9d");
  EXPECT_EQ(opener->open("/x").error(),
            "gio: file:///x: Error when getting information for file \xe2\x80\x9c/x\xe2\x80\x9d");
  env.set("FAKE_GIO_STDERR", "");
  EXPECT_EQ(opener->open("/x").error(), "gio open failed: exit code: 2");
  EXPECT_EQ(opener->open("").error(), "No such file or directory (os error 2)");
  env.set("PATH", (dir.path() / "empty").string());
  EXPECT_EQ(opener->open("/x").error(), "No such file or directory (os error 2)");
  // What the page hears when it asks to open an address or a folder on a system without gio
  // (recorded for the page walk's stand-in host).
  testing::expect_recorded_value(Json{{"error", opener->open("https://accounts.example/authorize").error()}},
                                 "desktop_opener_without_gio");
}

TEST_F(DesktopOpenerTest, RevealAsksTheFileManagerToSelectTheFile) {
  auto manager = FakeFileManager::start(address_);
  ASSERT_TRUE(manager) << manager.error();
  const auto file = dir.write_file("Videos/clip #1 (final).mp4", "x");
  ASSERT_TRUE(desktop_opener()->reveal(file));
  const auto shown = (*manager)->shown_items();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            (std::vector<std::string>{"file://" + dir.path().string() + "/Videos/clip%20%231%20(final).mp4"}));
  EXPECT_TRUE(calls().empty()) << "no fallback when the file manager answered";
}

TEST_F(DesktopOpenerTest, RevealFallsBackToOpeningTheFolder) {
  const auto file = dir.write_file("Videos/clip.mp4", "x");
  ASSERT_TRUE(desktop_opener()->reveal(file));
  EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"open", (dir.path() / "Videos").string()}}));

  // And the fallback's failure is the answer.
  env.set("FAKE_GIO_EXIT", "1");
  env.set("FAKE_GIO_STDERR", "no folder");
  EXPECT_EQ(desktop_opener()->reveal(file).error(), "no folder");
}

// The started forms answer once the request is out: neither gio's end nor the file manager's
// reply is waited for, so a failure after the start is not reported.
TEST_F(DesktopOpenerTest, StartedRequestsAreNotWaitedFor) {
  auto wait_until = [](const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return done();
  };
  auto opener = desktop_opener();
  const auto file = dir.write_file("Videos/clip.mp4", "x");
  env.set("FAKE_GIO_EXIT", "1");
  env.set("FAKE_GIO_STDERR", "not waited for");
  ASSERT_TRUE(opener->start_open_path(file));
  ASSERT_TRUE(wait_until([&] { return calls().size() == 1; }));
  EXPECT_EQ(calls()[0], (std::vector<std::string>{"open", file.string()}));

  // No file manager: the folder is opened instead.
  ASSERT_TRUE(opener->start_reveal(file));
  ASSERT_TRUE(wait_until([&] { return calls().size() == 2; }));
  EXPECT_EQ(calls()[1], (std::vector<std::string>{"open", (dir.path() / "Videos").string()}));

  auto manager = FakeFileManager::start(address_);
  ASSERT_TRUE(manager) << manager.error();
  ASSERT_TRUE(opener->start_reveal(file));
  ASSERT_TRUE(wait_until([&] { return (*manager)->shown_items().size() == 1; }));
  EXPECT_EQ((*manager)->shown_items()[0], (std::vector<std::string>{"file://" + file.string()}));
  EXPECT_EQ(calls().size(), 2u);

  env.set("PATH", (dir.path() / "empty").string());
  EXPECT_EQ(opener->start_open_path(file).error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarvoni::platform

namespace tarvoni::platform {
namespace {

// A path check reads "file:///etc/passwd" as a relative path; the opener must open that very
// path, not the address it looks like.
TEST_F(DesktopOpenerTest, OpenPathNeverReadsItsArgumentAsAnAddress) {
  const fs::path cwd = fs::current_path();
  auto opener = desktop_opener();
  for (const char* path : {"file:///etc/passwd", "https://example.com/x", "mailto:a@b", "/videos/clip.mp4"}) {
    auto opened = opener->open_path(path);
    EXPECT_TRUE(opened) << path << ": " << opened.error();
  }
  const auto made = calls();
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0], (std::vector<std::string>{"open", (cwd / "file:///etc/passwd").string()}));
  EXPECT_EQ(made[1], (std::vector<std::string>{"open", (cwd / "https://example.com/x").string()}));
  EXPECT_EQ(made[2], (std::vector<std::string>{"open", (cwd / "mailto:a@b").string()}));
  EXPECT_EQ(made[3], (std::vector<std::string>{"open", "/videos/clip.mp4"}));
}

}  // namespace
}  // namespace tarvoni::platform
