// The window grant: which windows may use which shell operations, and the open limits.
#include "context/window_grant.hpp"

#include <fstream>

#include <gtest/gtest.h>

namespace tarvoni::context {
namespace {

namespace fs = std::filesystem;

// Three separate checks are covered: shell operations by window label and document, URLs by
// scheme, and paths by the folder they really lie in. The first two are plain tables of input and
// expected verdict. The path tests need a real directory tree with a link in it, because the
// verdict depends on what the file system says. A refusal comes back as an error value, and for
// shell operations its text has to contain the operation's name.
TEST(WindowGrant, OperationsByWindowAndDocument) {
  struct Case {
    const char* operation;
    const char* label;
    bool own_document;
    bool allowed;
  };
  // Labels are compared with case, so "Main" gets nothing, while "editor-x" shows that editor
  // windows are known by their prefix. The splash window may close, maximize and show itself but
  // not minimize or resize. The shell and fs operations are refused even to the main window.
  const Case cases[] = {
      {"plugin:dialog|open", "main", true, true},
      {"plugin:dialog|open", "splash", true, true},
      {"plugin:dialog|open", "editor-0123456789abcdef0123456789abcdef", true, true},
      {"plugin:dialog|open", "tiktok-live-login", true, false},
      {"plugin:dialog|open", "Main", true, false},
      {"plugin:dialog|open", "main", false, false},  // a remote page in a granted window
      {"plugin:window|close", "splash", true, true},
      {"plugin:window|maximize", "splash", true, true},
      {"plugin:window|show", "splash", true, true},
      {"plugin:window|minimize", "splash", true, false},
      {"plugin:window|set_size", "splash", true, false},
      {"plugin:window|get_all_windows", "main", true, true},
      {"plugin:event|listen", "editor-x", true, true},
      {"plugin:event|emit_to", "main", true, true},
      {"plugin:app|version", "splash", true, true},
      {"plugin:deep-link|get_current", "main", true, true},
      {"plugin:drag|start_drag", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:opener|open_path", "main", true, true},
      {"plugin:opener|reveal_item_in_dir", "main", true, true},
      {"plugin:shell|execute", "main", true, false},
      {"plugin:fs|read_file", "main", true, false},
      {"plugin:event|listen", "tiktok-live-login", true, false},
  };
  for (const auto& c : cases) {
    const auto verdict = check_shell_operation(c.operation, c.label, c.own_document);
    EXPECT_EQ(verdict.has_value(), c.allowed) << c.operation << " in " << c.label;
    if (!verdict) {
      EXPECT_NE(verdict.error().find(c.operation), std::string::npos);
    }
  }
}

TEST(WindowGrant, OpenUrlOnlyForFourSchemes) {
  for (const char* url :
       {"https://example.com", "http://x.test/a?b", "mailto:a@b.c", "tel:+62123", "HTTPS://EXAMPLE.COM"})
    EXPECT_TRUE(check_open_url(url).has_value()) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "", "example.com", " https://x",
                          "smb://host/share", "zedodavivir://add"})
    EXPECT_FALSE(check_open_url(url).has_value()) << url;
}

class OpenPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("tarvoni-grant-" + std::to_string(::getpid()));
    fs::remove_all(base);
    // output and data become the two roots. Documents and Zedodavivir2 are made outside them as
    // targets that have to stay out of reach.
    output = base / "Videos" / "Zedodavivir";
    data = base / "data" / "com.obrelu.zedodavivir";
    fs::create_directories(output / "job");
    fs::create_directories(data);
    fs::create_directories(base / "Documents");
    fs::create_directories(base / "Videos" / "Zedodavivir2");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test looks at it.
    std::ofstream(output / "job" / "clip.mp4") << "x";
    std::ofstream(base / "Documents" / "secret.txt") << "x";
    // The link's own path starts with the output root, but it leads to Documents. Only a check
    // that resolves links can refuse what lies behind it.
    fs::create_directory_symlink(base / "Documents", output / "escape");
    roots = {output, data};
  }
  void TearDown() override { fs::remove_all(base); }

  fs::path base, output, data;
  std::vector<fs::path> roots;
};

TEST_F(OpenPathTest, InsideTheOutputRootOrTheDataFolderOnly) {
  // The ".." rows need the path resolved before it is compared: output/../../Documents is
  // base/Documents, outside both roots, while job/../job stays inside. The JSON file under
  // data/cache does not exist, nor does its folder, so a path need not exist to be allowed.
  const std::pair<fs::path, bool> cases[] = {
      {output / "job" / "clip.mp4", true},
      {output, true},
      {output / "", true},
      {data, true},
      {data / "cache" / "not-yet-there.json", true},
      {output / "job" / ".." / "job" / "clip.mp4", true},
      {base / "Documents" / "secret.txt", false},
      {output / ".." / ".." / "Documents" / "secret.txt", false},
      {output / "job" / ".." / ".." / "Zedodavivir2", false},
      {base / "Videos" / "Zedodavivir2", false},  // shares the root's name as a prefix
      {base / "Videos", false},
      {output / "escape" / "secret.txt", false},  // a link inside the root pointing out of it
      {"/", false},
  };
  for (const auto& [path, allowed] : cases)
    EXPECT_EQ(check_open_path(path.string(), roots).has_value(), allowed) << path;
  EXPECT_FALSE(check_open_path("", roots).has_value());
}

TEST_F(OpenPathTest, RelativePathsAreMadeAbsoluteFirst) {
  // The working directory belongs to the whole process, so it is kept here and restored before
  // TearDown deletes the folder the test moved into.
  const auto previous = fs::current_path();
  fs::current_path(output / "job");
  EXPECT_TRUE(check_open_path("clip.mp4", roots).has_value());
  // From base/Videos/Zedodavivir/job, three steps up lead to base, so this names
  // base/Documents/secret.txt.
  EXPECT_FALSE(check_open_path("../../../Documents/secret.txt", roots).has_value());
  fs::current_path(previous);
}

}  // namespace
}  // namespace tarvoni::context
