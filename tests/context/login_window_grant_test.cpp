// The TikTok Live login window shows a remote page: it gets no shell operation at all, whatever
// document asks, so even a page that found a way to call the shell could do nothing with it.
#include <gtest/gtest.h>

#include "context/window_grant.hpp"

namespace tarvoni::context {
namespace {

TEST(LoginWindowGrant, EveryShellOperationIsRefused) {
  const char* operations[] = {"plugin:event|listen",
                              "plugin:event|emit",
                              "plugin:window|close",
                              "plugin:window|show",
                              "plugin:dialog|open",
                              "plugin:dialog|save",
                              "plugin:opener|open_url",
                              "plugin:opener|open_path",
                              "plugin:opener|reveal_item_in_dir",
                              "plugin:drag|start_drag",
                              "plugin:deep-link|get_current",
                              "plugin:app|version"};
  for (const char* operation : operations) {
    for (bool own_document : {true, false}) {
      SCOPED_TRACE(std::string(operation) + (own_document ? " (own document)" : " (remote document)"));
      const auto refused = check_shell_operation(operation, "tiktok-live-login", own_document);
      ASSERT_FALSE(refused);
      EXPECT_NE(refused.error().find(" not allowed"), std::string::npos);
    }
    // The same operation is granted to the main window's own document.
    EXPECT_TRUE(check_shell_operation(operation, "main", true)) << operation;
  }
}

}  // namespace
}  // namespace tarvoni::context
