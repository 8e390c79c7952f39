#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace tarvoni {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Lossy, OneReplacementPerMaximalInvalidSubpart) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"a\x80"
       "b",
       "a" + R + "b"},      // lone continuation byte
      {"\x80\x80", R + R},  // each stray continuation is its own subpart
      {"\xC3", R},          // truncated at the end
      {"\xE2\x9C", R},      // truncated 3-byte sequence: one replacement
      {"\xF0\x9F\x98", R},  // truncated 4-byte sequence: one replacement
      {"\xF0\x9F\x98"
       "A",
       R + "A"},                                     // cut short by an ASCII byte
      {"\xE2\x9C\xE2\x9C\x93", R + "\xE2\x9C\x93"},  // cut short by a new lead byte
      {"\xC0\xAF", R + R},                           // overlong '/': C0 never starts a character
      {"\xE0\x80\xAF", R + R + R},                   // overlong 3-byte form
      {"\xF0\x80\x80\xAF", R + R + R + R},           // overlong 4-byte form
      {"\xED\xA0\x80", R + R + R},                   // surrogate U+D800
      {"\xED\xBF\xBF", R + R + R},                   // surrogate U+DFFF
      {"\xF4\x90\x80\x80", R + R + R + R},           // above U+10FFFF
      {"\xF5\x80", R + R},                           // F5 never starts a character
      {"\xFF"
       "x\xFE",
       R + "x" + R},
      {"\xF1\x80\x80\xE1\x80\xC2\x80", R + R + "\xC2\x80"},  // Unicode's own example sequence shape
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                      // a real U+FFFD stays one
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Cuts, BytesAndCharactersStopOnCharacterBoundaries) {
  const std::string text = "a\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80";  // a é ✓ 😀 : 1+2+3+4 bytes
  EXPECT_EQ(utf8_length(text), 4u);
  EXPECT_EQ(utf8_length(""), 0u);

  const struct {
    std::size_t max_bytes;
    std::size_t kept;
  } cuts[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
  for (const auto& c : cuts) EXPECT_EQ(utf8_cut_bytes(text, c.max_bytes), text.substr(0, c.kept)) << c.max_bytes;

  EXPECT_EQ(utf8_first_chars(text, 0), "");
  EXPECT_EQ(utf8_first_chars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(utf8_first_chars(text, 3), "a\xC3\xA9\xE2\x9C\x93");
  EXPECT_EQ(utf8_first_chars(text, 40), text);
  EXPECT_EQ(utf8_last_chars(text, 0), "");
  EXPECT_EQ(utf8_last_chars(text, 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_last_chars(text, 3), "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_last_chars(text, 4), text);
  EXPECT_EQ(utf8_last_chars(text, 400), text);
}

TEST(Utf8Trim, RemovesEveryUnicodeWhiteSpaceCharacterAtTheEnds) {
  const std::string spaces[] = {
      "\t",           "\n",           "\v",           "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (const auto& space : spaces) {
    const std::string padded = space + space + "x " + space + "y" + space;
    EXPECT_EQ(trim_unicode(padded), "x " + space + "y") << testing::PrintToString(space);
    EXPECT_EQ(trim_unicode_start(padded), "x " + space + "y" + space) << testing::PrintToString(space);
    EXPECT_EQ(trim_unicode_end(padded), space + space + "x " + space + "y") << testing::PrintToString(space);
  }
  // Not white space: zero-width space U+200B, byte-order mark U+FEFF, and a stray byte.
  EXPECT_EQ(trim_unicode("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");
  EXPECT_EQ(trim_unicode("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
  EXPECT_EQ(trim_unicode(" \xA0 "), "\xA0");
  EXPECT_EQ(trim_unicode(" \t\xE3\x80\x80 "), "");
  EXPECT_EQ(ascii_lower("MiXeD \xC3\x89"), "mixed \xC3\x89");
}

TEST(Utf8IsolatedName, TheNamesOwnIsolateMarksCannotEndItEarly) {
  const std::string start = "\xE2\x81\xA8", end = "\xE2\x81\xA9";
  EXPECT_EQ(isolated_name("Duo"), start + "Duo" + end);
  // Each isolate mark (LRI, RLI, FSI, PDI) in the name is dropped; the rest stays as written,
  // embedding marks (RLO here) and a stray byte too.
  const struct {
    std::string name, shown;
  } cases[] = {
      {"Alasan" + end + " Klip dibuat " + start + "x", "Alasan Klip dibuat x"},
      {"\xE2\x81\xA6"
       "a"
       "\xE2\x81\xA7"
       "b",
       "ab"},
      {end + end, ""},
      {"\xE2\x80\xAEkiri\xE2\x80\xAC \xA9\xE2\x81", "\xE2\x80\xAEkiri\xE2\x80\xAC \xA9\xE2\x81"},
  };
  for (const auto& c : cases) EXPECT_EQ(isolated_name(c.name), start + c.shown + end) << testing::PrintToString(c.name);
}

}  // namespace
}  // namespace tarvoni
