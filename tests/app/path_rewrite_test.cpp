/*
 * Checks the text replacement that makes stored paths follow moved folders. replace_whole_path
 * handles one old and new path within a text, and replace_in_json_strings applies a list of such
 * pairs to the string values of a JSON tree and answers whether anything ended up different.
 */
#include "app/path_rewrite.hpp"

#include <gtest/gtest.h>

namespace tarvoni::app {
namespace {

// A match must end at a path boundary and must not begin inside a longer path. In
// "/v/Z/Talk/v/Z/Talk" the second occurrence follows the "k" of the first, so only the first is
// replaced.
TEST(ReplaceWholePath, RewritesOnlyWholePathComponents) {
  const std::string old_path = "/v/Z/Talk";
  const std::string new_path = "/v/Z/GPU/podcast/Talk";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"/v/Z/Talk", "/v/Z/GPU/podcast/Talk"},
      {"/v/Z/Talk/clip 1.mp4", "/v/Z/GPU/podcast/Talk/clip 1.mp4"},
      {"/v/Z/Talk/", "/v/Z/GPU/podcast/Talk/"},
      // A sibling that only shares the prefix is another path.
      {"/v/Z/Talk 2/clip.mp4", "/v/Z/Talk 2/clip.mp4"},
      {"/v/Z/Talk 2", "/v/Z/Talk 2"},
      {"/v/Z/Talk.mp4", "/v/Z/Talk.mp4"},
      {"/v/Z/Talks/a", "/v/Z/Talks/a"},
      // Paths inside longer texts, several times, next to near misses.
      {"file:///v/Z/Talk/a.mp4", "file:///v/Z/GPU/podcast/Talk/a.mp4"},
      {"/v/Z/Talk 2/x;/v/Z/Talk/y", "/v/Z/Talk 2/x;/v/Z/GPU/podcast/Talk/y"},
      {"/v/Z/Talk/a|/v/Z/Talk/b", "/v/Z/GPU/podcast/Talk/a|/v/Z/GPU/podcast/Talk/b"},
      {"/v/Z/Talk/v/Z/Talk", "/v/Z/GPU/podcast/Talk/v/Z/Talk"},
      {"/x/v/Z/Talk", "/x/v/Z/Talk"},
      {"-i \"/v/Z/Talk/a.mp4\"", "-i \"/v/Z/GPU/podcast/Talk/a.mp4\""},
      {"src=/v/Z/Talk", "src=/v/Z/GPU/podcast/Talk"},
      {"", ""},
      {"no path here", "no path here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_whole_path(c.text, old_path, new_path), c.expected) << c.text;
  }
}

// An empty search text would match at every position, so it has to be ruled out.
TEST(ReplaceWholePath, EmptyOldTextChangesNothing) {
  EXPECT_EQ(replace_whole_path("/v/Z/Talk", "", "/x"), "/v/Z/Talk");
}

TEST(ReplaceWholePath, ReplacedTextIsNotScannedAgain) {
  // The new path holds the old one; a rescan would grow it without end.
  EXPECT_EQ(replace_whole_path("/a/b", "/a", "/a/a"), "/a/a/b");
}

TEST(ReplaceInJsonStrings, RewritesEveryTextValueButNoKey) {
  Json value = Json::parse(R"({
    "/v/Z/Talk": "key stays",
    "source_cache": "/v/Z/Talk/source.mp4",
    "clips": [{"path": "/v/Z/Talk/c1.mp4", "start": 1.5, "ok": true, "none": null},
              "/v/Z/Talk 2/c.mp4"],
    "nested": {"deeper": ["/v/Z/Talk/filmstrip/f1.jpg"]}
  })");
  // Pairs apply in order, so the deeper folder comes first. The other way round, f1.jpg would move
  // to the podcast folder and the filmstrip pair would find nothing.
  const std::vector<ReplacementPair> pairs = {
      {"/v/Z/Talk/filmstrip", "/d/cache/abc/filmstrip"},
      {"/v/Z/Talk", "/v/Z/GPU/podcast/Talk"},
  };
  EXPECT_TRUE(replace_in_json_strings(value, pairs));
  const Json expected = Json::parse(R"({
    "/v/Z/Talk": "key stays",
    "source_cache": "/v/Z/GPU/podcast/Talk/source.mp4",
    "clips": [{"path": "/v/Z/GPU/podcast/Talk/c1.mp4", "start": 1.5, "ok": true, "none": null},
              "/v/Z/Talk 2/c.mp4"],
    "nested": {"deeper": ["/d/cache/abc/filmstrip/f1.jpg"]}
  })");
  // Comparing whole trees also shows that numbers, booleans, null and the object key are
  // untouched.
  EXPECT_EQ(value, expected);
}

TEST(ReplaceInJsonStrings, AnswersFalseWhenNothingChanged) {
  Json value = Json::parse(R"({"a": "/v/Z/Talk 2/x", "b": 3, "c": ["/elsewhere"]})");
  // A copy taken beforehand shows that the value stays as it was, not just that the answer is
  // false.
  const Json before = value;
  EXPECT_FALSE(replace_in_json_strings(value, {{"/v/Z/Talk", "/v/Z/GPU/x/Talk"}}));
  EXPECT_EQ(value, before);
  // A pair that changes a text and a later pair that changes it back: nothing ended up different.
  Json round = Json::parse(R"(["/p/a"])");
  EXPECT_FALSE(replace_in_json_strings(round, {{"/p/a", "/p/b"}, {"/p/b", "/p/a"}}));
}

}  // namespace
}  // namespace tarvoni::app
