// Base64 and random identifiers.
#include "core/base64.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tarvoni {
namespace {

// The inputs run from zero to six bytes, so each remainder modulo three occurs twice and a
// zero-byte input is covered as well.
TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.plain), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), c.plain) << c.encoded;
    // Decoding must also work without padding: "Zg==" is cut to "Zg" here and still has to give
    // "f".
    std::string unpadded = c.encoded;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    EXPECT_EQ(base64_decode(unpadded), c.plain) << unpadded;
    EXPECT_EQ(base64url_encode(c.plain), unpadded);
    EXPECT_EQ(base64url_encode(c.plain, true), c.encoded);
    EXPECT_EQ(base64url_decode(unpadded), c.plain);
  }
}

TEST(Base64, AlphabetsDifferOnlyInTheLastTwoCharacters) {
  // The bits of fb ff bf split into the six-bit values 62, 63, 62, 63, so the text consists only
  // of characters on which the two alphabets disagree.
  const std::string bytes("\xfb\xff\xbf", 3);
  EXPECT_EQ(base64_encode(bytes), "+/+/");
  EXPECT_EQ(base64url_encode(bytes), "-_-_");
  EXPECT_EQ(base64_decode("+/+/"), bytes);
  EXPECT_EQ(base64url_decode("-_-_"), bytes);
  EXPECT_FALSE(base64_decode("-_-_"));
  EXPECT_FALSE(base64url_decode("+/+/"));

  // All byte values go through both codecs, NUL and high bytes included; 256 is 85 groups of three
  // plus one, so a partial group ends the text.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
  EXPECT_EQ(base64url_decode(base64url_encode(all)), all);
}

TEST(Base64, RefusesMalformedText) {
  // A lone "Z", or the fifth character of "Zm9vY", carries six bits and cannot make a byte.
  for (const char* text : {"Zg=", "Zg===", "Z", "Zm9vY", "Zm 9v", "Zm9v\n", "Zm=v", "=Zm9", "Zm9v!", "Zg==Zg=="}) {
    EXPECT_FALSE(base64_decode(text)) << text;
    EXPECT_FALSE(base64url_decode(text)) << text;
  }
}

TEST(RandomIds, UuidV4HasVersionVariantAndForm) {
  const std::regex hyphenated("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  // Without hyphens the version digit sits at index 12 and the variant digit at index 16.
  const std::regex simple("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, hyphenated)) << id;
    const auto compact = new_uuid_v4_simple();
    EXPECT_TRUE(std::regex_match(compact, simple)) << compact;
    seen.insert(id);
    seen.insert(compact);
  }
  // Two ids per round for 200 rounds; one repeat would leave fewer than 400.
  EXPECT_EQ(seen.size(), 400u);
  EXPECT_EQ(random_bytes(0), "");
  EXPECT_EQ(random_bytes(33).size(), 33u);
  EXPECT_NE(random_bytes(32), random_bytes(32));
}

}  // namespace
}  // namespace tarvoni
