/*
 * Checks the conversion between file paths and the addresses under which the page asks for them,
 * and the test for the page's own addresses. local_file_address encodes a path,
 * local_file_path_from_uri reverses it or gives nullopt, and is_page_scheme_uri answers yes or no.
 */
#include "shell/local_file_address.hpp"

#include <gtest/gtest.h>

#include "shell/schemes.hpp"

using namespace tarvoni::shell;

namespace {

TEST(LocalFileAddress, RoundTripsAPathAsOneEncodedComponent) {
  EXPECT_EQ(local_file_address("/home/u/Videos/Zedodavivir/a b.mp4"),
            "tarvoni-file://localhost/%2Fhome%2Fu%2FVideos%2FZedodavivir%2Fa%20b.mp4");
  // Names that look like address syntax must survive: unless its "%" is encoded, "/tmp/%41.png"
  // would come back as "/tmp/A.png".
  for (std::string path : {"/home/u/a b.mp4", "/tmp/x?y#z.png", "/tmp/%41.png", "/tmp/ünï.png"}) {
    EXPECT_EQ(local_file_path_from_uri(local_file_address(path)), std::filesystem::path(path)) << path;
  }
}

TEST(LocalFileAddress, ReadsOnlyAbsolutePathsOfTheLocalFileScheme) {
  EXPECT_EQ(local_file_path_from_uri("tarvoni-file://localhost/%2Ftmp%2Fa.png?t=1#x"),
            std::filesystem::path("/tmp/a.png"));
  // One slash ends the host part and the rest is the path, so the second slash is what makes this
  // one absolute.
  EXPECT_EQ(local_file_path_from_uri("tarvoni-file://localhost//tmp/a.png"), std::filesystem::path("/tmp/a.png"));
  EXPECT_EQ(local_file_path_from_uri("tarvoni-file://localhost/tmp%2Fa.png"), std::nullopt);  // relative
  EXPECT_EQ(local_file_path_from_uri("tarvoni-file://localhost/"), std::nullopt);
  EXPECT_EQ(local_file_path_from_uri("tarvoni-file://localhost/%2Ftmp%00.png"), std::nullopt);
  EXPECT_EQ(local_file_path_from_uri("tarvoni://localhost/%2Ftmp%2Fa.png"), std::nullopt);
  EXPECT_EQ(local_file_path_from_uri("http://tarvoni-file.localhost/%2Ftmp%2Fa.png"), std::nullopt);
}

TEST(LocalFileAddress, PageSchemeDocuments) {
  EXPECT_TRUE(is_page_scheme_uri("tarvoni://localhost/index.html"));
  EXPECT_TRUE(is_page_scheme_uri("tarvoni://localhost"));
  // A bare comparison of the beginning would accept this one; the host has to end after
  // "localhost".
  EXPECT_FALSE(is_page_scheme_uri("tarvoni://localhost.evil.example/index.html"));
  EXPECT_FALSE(is_page_scheme_uri("tarvoni-file://localhost/x"));
  EXPECT_FALSE(is_page_scheme_uri("https://tarvoni://localhost/"));
  EXPECT_FALSE(is_page_scheme_uri(""));
}

}  // namespace
