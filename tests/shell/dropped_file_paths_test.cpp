/*
 * Checks dropped_file_paths, which turns the text of a URI list, as a drag delivers it, into
 * decoded local paths in list order. There is no error result: a line that names no usable local
 * file is left out, and a list without one gives an empty vector.
 */
#include "shell/dropped_file_paths.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace tarvoni::shell {
namespace {

using Paths = std::vector<std::string>;

TEST(DroppedFilePaths, ReadsTheLocalPathsOfAUriList) {
  // A file address may name this machine, so the case is built from its real host name and holds
  // wherever the test runs.
  const std::string own_host = std::string("file://") + g_get_host_name() + "/srv/own.mp4";
  struct Case {
    std::string list;
    Paths expected;
  } cases[] = {
      {"file:///home/sari/Rapat.mp4\r\n", {"/home/sari/Rapat.mp4"}},
      {"file:///a.mp4\r\nfile:///b/c.mkv\r\n", {"/a.mp4", "/b/c.mkv"}},
      {"file:///a.mp4\nfile:///b.mp4", {"/a.mp4", "/b.mp4"}},  // bare LF, no final line end
      {"file:///Video%20Baru/klip%231.mp4", {"/Video Baru/klip#1.mp4"}},
      {"file:///%E2%9C%93/%C3%A9t%C3%A9.mov", {"/\u2713/\u00e9t\u00e9.mov"}},
      {"file://localhost/x/y.mp4", {"/x/y.mp4"}},
      {"FILE:///upper/case.mp4", {"/upper/case.mp4"}},
      {own_host, {"/srv/own.mp4"}},
      {"# dragged from the file manager\r\nfile:///kept.mp4\r\n", {"/kept.mp4"}},
      {"  file:///trimmed.mp4  \r\n\r\n", {"/trimmed.mp4"}},
      // Not local files: left out, the rest kept in order.
      {"https://example.com/v.mp4\r\nfile:///ok.mp4\r\n", {"/ok.mp4"}},
      {"file://elsewhere.example/share/v.mp4", {}},
      {"file:///bad%zzescape.mp4", {}},
      {"file:///escaped%2Fslash.mp4", {}},
      {"file:///frag.mp4#t=3", {}},
      {"file:///not-utf8-%FF.mp4", {}},
      {"relative/path.mp4", {}},
      {"", {}},
  };
  // An escaped %23 becomes a "#" in the name, while a bare "#" starts a fragment and drops the
  // line.
  for (const auto& c : cases) {
    EXPECT_EQ(dropped_file_paths(c.list), c.expected) << "list: " << c.list;
  }
}

}  // namespace
}  // namespace tarvoni::shell
