/*
 * Exercises two URL readers and the encoders that go with them. parse_url splits an absolute URL
 * into decoded parts and is_http_url narrows the choice to http and https, while parse_web_url
 * normalises typed addresses the way a browser does. Most expectations sit in tables, and describe
 * flattens a parse_web_url result into one line so that a row can hold success or failure alike.
 * The last test feeds form_encode output back through parse_url, so the two must agree on the
 * query format.
 */
#include "core/url.hpp"

#include <gtest/gtest.h>

namespace tarvoni {
namespace {

TEST(ParseUrl, SplitsAnAbsoluteUrlIntoDecodedParts) {
  // The query packs several edge cases: "1+2" becomes "1 2", the empty piece in "&&" yields no
  // pair, "flag" and "empty=" both get an empty value, and the second "q" is kept in written
  // order.
  auto url = parse_url("HTTPS://Example.com:8443/a%20b/c?q=1+2&x=%C3%A9&flag&&empty=&q=again#frag%21");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "Example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a b/c");
  const std::vector<std::pair<std::string, std::string>> query = {
      {"q", "1 2"}, {"x", "\xC3\xA9"}, {"flag", ""}, {"empty", ""}, {"q", "again"}};
  EXPECT_EQ(url->query, query);
  // Of the two "q" pairs the first wins. An absent name gives nullopt, which keeps it apart from a
  // name present with an empty value.
  EXPECT_EQ(url->query_value("q"), "1 2");
  EXPECT_EQ(url->query_value("flag"), "");
  EXPECT_EQ(url->query_value("missing"), std::nullopt);
  EXPECT_EQ(url->fragment, "frag!");

  auto bare = parse_url("  http://127.0.0.1\n");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->host, "127.0.0.1");
  // A port that was not written stays nullopt instead of becoming the scheme's usual 80, whereas a
  // missing path is filled in as "/".
  EXPECT_EQ(bare->port, std::nullopt);
  EXPECT_EQ(bare->path, "/");
  EXPECT_TRUE(bare->query.empty());

  auto ipv6 = parse_url("http://[::1]:9/x");
  ASSERT_TRUE(ipv6) << ipv6.error();
  EXPECT_EQ(ipv6->host, "[::1]");
  EXPECT_EQ(ipv6->port, 9);

  auto other = parse_url("file:///tmp/a.txt");
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->scheme, "file");
  EXPECT_EQ(other->path, "/tmp/a.txt");
}

TEST(ParseUrl, RefusesWhatIsNoAbsoluteUrl) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "relative URL without a base"},
      {"/just/a/path", "relative URL without a base"},
      {"example.com/watch", "relative URL without a base"},
      {"//example.com/x", "relative URL without a base"},
      {"http://", "empty host"},
      {"https://:443/x", "empty host"},
      {"http://example.com:65536/", "invalid port number"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.text);
    ASSERT_FALSE(url) << c.text;
    EXPECT_EQ(url.error(), c.message) << c.text;
  }
  auto spaced = parse_url("http://exa mple.com/");
  ASSERT_FALSE(spaced);
  EXPECT_TRUE(spaced.error().starts_with("invalid URL: ")) << spaced.error();
}

TEST(IsHttpUrl, OnlyHttpAndHttpsWithAHost) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"http://example.com", true},
      {"https://www.youtube.com/watch?v=abc", true},
      {"HtTpS://example.com/", true},
      {"http://127.0.0.1:8080/x", true},
      {"ftp://example.com/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http:/example.com", false},
      {"http://", false},
      {"example.com", false},
      {"", false},
      {"https://exa mple.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_http_url(c.text), c.expected) << c.text;
}

TEST(ParseUrl, ReadsTheWholeHostWhenItOnlyStartsLikeAnIpv4Address) {
  auto url = parse_url("http://user@127.0.0.1.evil.example:8080/x?a=1");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->host, "127.0.0.1.evil.example");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->path, "/x");
  EXPECT_EQ(url->query_value("a"), "1");
  for (const char* text : {"http://127.0.0.1:80x/", "http://example.com:80x", "http://[::1]x"}) {
    auto refused = parse_url(text);
    // The message is evaluated only when the expectation fails, which is exactly when refused
    // holds a value to dereference.
    EXPECT_FALSE(refused) << text << " -> " << refused->host << " " << refused->path;
  }
}

// One line per result: "scheme host[:port] path" and the flags "creds", "?", "#";
// "-" for no host, "!message" for a failure.
std::string describe(const Result<WebUrl>& url) {
  if (!url) return "!" + url.error().message();
  std::string out = url->scheme + " " + url->host.value_or("-");
  if (url->port) out += ":" + std::to_string(*url->port);
  out += " " + url->path;
  if (url->has_credentials) out += " creds";
  if (url->has_query) out += " ?";
  if (url->has_fragment) out += " #";
  return out;
}

TEST(ParseWebUrl, ReadsAddressesAsBrowsersDo) {
  // Numeric hosts may be octal (0177 is 127), hexadecimal (0x7F is 127) or have fewer than four
  // parts, the last one filling the remaining bytes: 2130706433 is 127 * 2^24 + 1, hence
  // 127.0.0.1. 4294967296 is 2^32, one more than fits. "08" is refused because 8 is no octal
  // digit, and "example.1" because a numeric last label makes the whole host count as an IPv4
  // address.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      // hosts normalised
      {"HTTPS://API.Example.COM:8443/v1", "https api.example.com:8443 /v1"},
      {"http://127.1", "http 127.0.0.1 "},
      {"http://0x7F.1:80/", "http 127.0.0.1:80 /"},
      {"http://0177.0.0.01", "http 127.0.0.1 "},
      {"http://2130706433", "http 127.0.0.1 "},
      {"http://1.2.3.4.", "http 1.2.3.4 "},
      // a host that only starts like an IPv4 address is read whole
      {"http://127.0.0.1.evil.example/v1", "http 127.0.0.1.evil.example /v1"},
      {"http://u@127.0.0.1x/", "http 127.0.0.1x / creds"},
      {"http://[0:0:0:0:0:0:0:1]:1234/api", "http [::1]:1234 /api"},
      {"http://[2001:DB8::0:1]", "http [2001:db8::1] "},
      {"http://h:/x", "http h /x"},  // a colon without a port
      {"foo://Some.Host/x", "foo some.host /x"},
      // credentials, query, fragment: present as soon as written
      {"https://user@h", "https h  creds"},
      {"https://:pw@h", "https h  creds"},
      {"https://@h", "https h "},
      {"https://h/v1?", "https h /v1 ?"},
      {"https://h/#", "https h / #"},
      {"https://u:p@h/a?b=1#c", "https h /a creds ? #"},
      // what a browser forgives in a typed address
      {"https:\\\\h\\a\\b", "https h /a/b"},
      {"https:////h//x", "https h //x"},
      {"http://h/a\\b?c\\d", "http h /a/b ?"},
      {"ht\ttp://h\n/x\r", "http h /x"},
      {"https://h/a b", "https h /a%20b"},
      // schemes that need no host
      {"mailto:someone@example.com", "mailto - someone@example.com"},
      {"localhost:8080", "localhost - 8080"},
      // refused
      {"api.example.com", "!invalid URL: "},
      {"https://", "!empty host"},
      {"https:", "!empty host"},
      {"https://:443/x", "!empty host"},
      {"https://exa mple.com", "!invalid host"},
      {"https://a%2Fb.example", "!invalid host"},
      {"https://a^b.example", "!invalid host"},
      {"https://[v1.x]", "!invalid host"},
      {"https://1.2.3.999", "!invalid IPv4 address"},
      {"https://1.2.3.4.5", "!invalid IPv4 address"},
      {"https://256.1", "!invalid IPv4 address"},
      {"https://4294967296", "!invalid IPv4 address"},
      {"https://example.1", "!invalid IPv4 address"},
      {"https://08.1.1.1", "!invalid IPv4 address"},
      {"https://h:65536", "!invalid port number"},
      {"https://h:99999999999999999999", "!invalid port number"},
      {"http://127.0.0.1.5", "!invalid IPv4 address"},
      {"http://127.0.0.1:8080.x", "!invalid URL: "},
      {"http://h:80x", "!invalid URL: "},
      {"http://[::1]x", "!invalid URL: "},
  };
  for (const auto& c : cases) {
    const std::string got = describe(parse_web_url(c.text));
    const std::string_view expected = c.expected;
    // For this message the table fixes only the prefix; the detail that follows is free to vary.
    // Other rows must match in full.
    if (expected.starts_with("!invalid URL: ")) {
      EXPECT_TRUE(got.starts_with(expected)) << c.text << " -> " << got;
    } else {
      EXPECT_EQ(got, expected) << c.text;
    }
  }
}

TEST(UrlEncoding, PercentAndFormEncoding) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("a b/c?d=e&f+g%\xC3\xA9"), "a%20b%2Fc%3Fd%3De%26f%2Bg%25%C3%A9");
  EXPECT_EQ(percent_decode("a%20b%2fc%C3%A9"), "a b/c\xC3\xA9");
  // A "%" without two hexadecimal digits after it is kept as written and is not an error.
  EXPECT_EQ(percent_decode("100% sure %zz %4"), "100% sure %zz %4");
  EXPECT_EQ(percent_decode("a+b"), "a+b");

  EXPECT_EQ(form_encode({}), "");
  EXPECT_EQ(
      form_encode(
          {{"grant_type", "authorization_code"}, {"code", "4/x y+z"}, {"redirect_uri", "http://127.0.0.1:1/cb?a=b&c"}}),
      "grant_type=authorization_code&code=4%2Fx+y%2Bz&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Fcb%3Fa%3Db%26c");
  // Form encoding differs from percent_encode: "~" is escaped here but not there. An empty name
  // with an empty value still writes its "=", so the pair is not lost.
  EXPECT_EQ(form_encode({{"k", "*-._~\xC3\xA9"}, {"", ""}}), "k=*-._%7E%C3%A9&=");

  // What form_encode writes, parse_url reads back.
  const std::vector<std::pair<std::string, std::string>> pairs = {{"a b", "c&d=e"}, {"\xE2\x9C\x93", "+%"}};
  // The pairs hold the separators themselves: "c&d=e" has to travel as "c%26d%3De", or it would
  // come back as two pairs.
  auto url = parse_url("http://h/?" + form_encode(pairs));
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->query, pairs);
}

}  // namespace
}  // namespace tarvoni
