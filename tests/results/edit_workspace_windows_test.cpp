/*
 * Tests how an editor id becomes a window label, and how the edit workspace window is opened and
 * closed under that label. The fake handle keeps windows in a map and logs the requests that act
 * on them, so the tests can read both the order of calls and the settings of the created window.
 * An error text set on the handle makes creating or closing fail.
 */
#include "results/edit_workspace_windows.hpp"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_app_handle.hpp"

namespace tarvoni::results {
namespace {

// Windows kept by label, every request recorded.
class WindowsAppHandle : public testing::FakeAppHandle {
 public:
  // Not logged, so a test that expects no calls still passes when the command merely asks whether
  // the window exists.
  bool has_window(std::string_view label) override { return windows.contains(std::string(label)); }
  Status create_window(const app::NewWindow& window) override {
    // Logged before the error is looked at, so a refused attempt shows up in the calls while the
    // map stays unchanged.
    calls.push_back("create " + window.label);
    if (!create_error.empty()) return fail(create_error);
    windows.emplace(window.label, window);
    return {};
  }
  // Fails on each call, so a second open that still succeeds proves that the result of focusing
  // does not decide the command's.
  Status focus_window(std::string_view label) override {
    calls.push_back("focus " + std::string(label));
    return fail("focus refused");  // ignored by the command
  }
  Status close_window(std::string_view label) override {
    calls.push_back("close " + std::string(label));
    if (!close_error.empty()) return fail(close_error);
    windows.erase(std::string(label));
    return {};
  }
  void apply_window_theme(std::string_view label) override { calls.push_back("theme " + std::string(label)); }

  std::map<std::string, app::NewWindow> windows;
  std::vector<std::string> calls;
  // Empty lets the request succeed; other text is returned as its failure.
  std::string create_error;
  std::string close_error;
};

// "editor-" is 7 characters long, so kLabel + 7 is the bare id of 32 hex digits, itself one of the
// accepted forms.
constexpr const char* kLabel = "editor-3f2504e04f8911d39a0c0305e82c3301";

TEST(EditorWindowLabel, AllFourFormsGiveOneLabel) {
  for (const char* id : {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}",
                         "urn:uuid:3f2504e0-4f89-11d3-9A0C-0305e82c3301", "3f2504e04f8911d39a0c0305e82c3301"}) {
    auto label = editor_window_label(id);
    ASSERT_TRUE(label) << id;
    EXPECT_EQ(*label, kLabel) << id;
  }
}

TEST(EditorWindowLabel, InvalidIds) {
  // Among these are 31 and 33 digits, a "g", a misplaced hyphen and an unclosed brace. The urn
  // prefix counts only in lower case and only before the hyphenated form.
  for (const char* id : {"", "3f2504e04f8911d39a0c0305e82c330", "3f2504e04f8911d39a0c0305e82c3301a",
                         "3f2504e04f8911d39a0c0305e82c330g", "3f2504e0-4f89-11d3-9a0c0-305e82c3301",
                         "{3f2504e0-4f89-11d3-9a0c-0305e82c3301", "(3f2504e0-4f89-11d3-9a0c-0305e82c3301)",
                         "URN:UUID:3f2504e0-4f89-11d3-9a0c-0305e82c3301", "urn:uuid:3f2504e04f8911d39a0c0305e82c3301",
                         " 3f2504e04f8911d39a0c0305e82c3301", "../../etc/passwd-0000000000000000000"}) {
    auto label = editor_window_label(id);
    ASSERT_FALSE(label) << id;
    EXPECT_EQ(label.error(), kInvalidEditorId) << id;
  }
}

TEST(EditWorkspaceWindow, OpensOnceThenFocuses) {
  WindowsAppHandle app;
  ASSERT_TRUE(open_edit_workspace_window(app, "3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
  ASSERT_TRUE(open_edit_workspace_window(app, "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
  // The second open uses another spelling of the id and adds nothing but a focus, so the window is
  // found by its label and is neither created nor themed again.
  EXPECT_EQ(app.calls, (std::vector<std::string>{std::string("create ") + kLabel, std::string("theme ") + kLabel,
                                                 std::string("focus ") + kLabel}));
  const auto& window = app.windows.at(kLabel);
  EXPECT_EQ(window.title, "Tarvoni Edit Workspace");
  EXPECT_EQ(window.document, "index.html");
  EXPECT_EQ(std::pair(window.width, window.height), std::pair(1440, 900));
  EXPECT_EQ(std::pair(window.min_width, window.min_height), std::pair(1100, 700));
  EXPECT_TRUE(window.centered);
  EXPECT_TRUE(window.resizable);
}

TEST(EditWorkspaceWindow, Failures) {
  WindowsAppHandle app;
  EXPECT_EQ(open_edit_workspace_window(app, "not-a-uuid").error(), kInvalidEditorId);
  EXPECT_EQ(close_edit_workspace_window(app, "").error(), kInvalidEditorId);
  // A bad id is refused before any window is created, focused or closed.
  EXPECT_TRUE(app.calls.empty());

  app.create_error = "a window with the label `x` already exists";
  EXPECT_EQ(open_edit_workspace_window(app, kLabel + 7).error(),
            "Edit Workspace tidak dapat dibuka: a window with the label `x` already exists");
  EXPECT_EQ(app.calls, std::vector<std::string>{std::string("create ") + kLabel});  // not styled
}

TEST(EditWorkspaceWindow, Closes) {
  WindowsAppHandle app;
  // No window: nothing to do.
  ASSERT_TRUE(close_edit_workspace_window(app, kLabel + 7));
  EXPECT_TRUE(app.calls.empty());

  ASSERT_TRUE(open_edit_workspace_window(app, kLabel + 7));
  app.close_error = "the window is gone";
  // Passed on as the handle gave it, without the prefix that a failed open gets. The window is
  // still in the map, so the next close has something to remove.
  EXPECT_EQ(close_edit_workspace_window(app, kLabel + 7).error(), "the window is gone");
  app.close_error.clear();
  ASSERT_TRUE(close_edit_workspace_window(app, "urn:uuid:3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  EXPECT_TRUE(app.windows.empty());
}

}  // namespace
}  // namespace tarvoni::results
