/*
 * Checks path_is_within with a table of path pairs: a path lies within itself, a trailing slash on
 * either side changes nothing, and letter case counts.
 */
#include "core/path_containment.hpp"

#include <gtest/gtest.h>

namespace tarvoni {
namespace {

TEST(PathIsWithin, ComparesWholeComponents) {
  // "/v/R2/metadata.json" begins with the text "/v/R" yet is outside it, which a plain prefix
  // comparison would get wrong.
  const struct {
    const char* inner;
    const char* outer;
    bool expected;
  } cases[] = {
      {"/v/R", "/v/R", true},
      {"/v/R/a/b/c/metadata.json", "/v/R", true},
      {"/v/R/", "/v/R/", true},
      {"/v/R/x", "/v/R/", true},
      {"/v/R", "/v/R/", true},
      {"/v/R/", "/v/R", true},
      {"/v/R2/metadata.json", "/v/R", false},
      {"/v/r/metadata.json", "/v/R", false},
      {"/v", "/v/R", false},
      {"/v/", "/v/R", false},
      {"/", "/v", false},
      {"/v", "/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(path_is_within(c.inner, c.outer), c.expected) << c.inner << " in " << c.outer;
}

}  // namespace
}  // namespace tarvoni
