/*
 * Checks with_csp_meta, which puts a policy into an HTML page as a meta element and returns the
 * new page. Position matters because a policy given this way does not govern content that stands
 * before it.
 */
#include "shell/csp_meta.hpp"

#include <gtest/gtest.h>

using tarvoni::shell::with_csp_meta;

namespace {

// The single quotes stay as they are in kMeta, since the attribute is delimited by double quotes.
constexpr std::string_view kPolicy = "default-src 'self'; img-src 'self' data:";
const std::string kMeta =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; img-src 'self' data:\">";

TEST(CspMeta, GoesFirstIntoTheHeadBeforeAnyScript) {
  struct Case {
    std::string html;
    std::string expected;
  };
  // Without a head, one is made after the html tag, else after the doctype, else at the very
  // start.
  const Case cases[] = {
      {"<!doctype html><html><head><script src=\"/a.js\"></script></head><body></body></html>",
       "<!doctype html><html><head>" + kMeta + "<script src=\"/a.js\"></script></head><body></body></html>"},
      {"<HTML lang=\"id\"><HEAD data-x=\"1\"><title>T</title></HEAD></HTML>",
       "<HTML lang=\"id\"><HEAD data-x=\"1\">" + kMeta + "<title>T</title></HEAD></HTML>"},
      // <header> in the body is not the head
      {"<html><body><header>x</header></body></html>",
       "<html><head>" + kMeta + "</head><body><header>x</header></body></html>"},
      {"<!DOCTYPE html><body>x</body>", "<!DOCTYPE html><head>" + kMeta + "</head><body>x</body>"},
      {"plain", "<head>" + kMeta + "</head>plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_csp_meta(c.html, kPolicy), c.expected) << c.html;
}

TEST(CspMeta, PolicyTextCannotBreakOutOfTheAttribute) {
  // The quote becomes &quot; and not &amp;quot;, so ampersands that escaping itself adds must not
  // be escaped again.
  std::string out = with_csp_meta("<head></head>", "a\"><script>x</script>&");
  EXPECT_EQ(out,
            "<head><meta http-equiv=\"Content-Security-Policy\" "
            "content=\"a&quot;&gt;&lt;script&gt;x&lt;/script&gt;&amp;\"></head>");
}

}  // namespace
