/*
 * Pins down how JSON text is read and written. Three readers differ in strictness: the strict one
 * refuses repeated keys, the reporting one keeps the last of them, and parse_json gives no such
 * message to check, only success or failure; all three share the nesting limit. The writers are
 * compared with exact text or with the library's own dump. The quick plain reader must give the
 * same events as the library's parser or decline the text, and display_to_string must give the
 * shortest decimal text that reads back as the same number.
 */
#include "core/json.hpp"

#include "core/plain_json_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tarvoni {
namespace {

TEST(JsonStrict, AcceptsOneValueWithSurroundingWhiteSpace) {
  const struct {
    const char* text;
    Json expected;
  } cases[] = {
      {"{}", Json::object()},
      {" \t\r\n[1, 2]\n\n", Json::array({1, 2})},
      {"\"x\"", "x"},
      {"-0.5", -0.5},
      {"null", nullptr},
      // The same key in sibling objects is no duplicate.
      {R"([{"a":1},{"a":2}])", Json::parse(R"([{"a":1},{"a":2}])")},
      {R"({"a":{"a":{"a":1}}})", Json::parse(R"({"a":{"a":{"a":1}}})")},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_strict(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(JsonStrict, RefusesTrailingDataAndDuplicateKeysAtAnyDepth) {
  // Columns count from one and name the first character that does not belong: in {"a":1} x the
  // object fills columns 1 to 7, the space is 8, and x is 9. In the last row "k" occurs in two
  // different objects, so only "m" is a duplicate.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"a":1} x)", "trailing characters at line 1 column 9"},
      {"[1,2]]", "trailing characters at line 1 column 6"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"\"a\"\n  {}", "trailing characters at line 2 column 3"},
      {R"({"a":1}{"b":2})", "trailing characters at line 1 column 8"},
      {R"({"a":1,"a":2})", "duplicate key `a` in a JSON object"},
      {R"({"outer":{"k":1,"x":[{"deep":1,"deep":2}]}})", "duplicate key `deep` in a JSON object"},
      {R"([{"k":null},{"m":1,"k":2,"m":3}])", "duplicate key `m` in a JSON object"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_strict(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
}

TEST(JsonStrict, SyntaxErrorsNameThePlaceWithoutLibraryPrefix) {
  // The texts cover empty input, input that ends too early, a broken literal, a wrong quote and a
  // byte that is not UTF-8.
  for (const char* text : {"", "{\"a\":", "tru", "{'a':1}", "\"\xff\""}) {
    auto parsed = parse_json_strict(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_TRUE(parsed.error().starts_with("parse error at line 1, column ")) << parsed.error();
    // The library puts its exception name in front of its messages, and that must not reach the
    // caller.
    EXPECT_EQ(parsed.error().find("[json.exception"), std::string::npos);
  }
}

TEST(JsonReporting, KeepsTheLastOfRepeatedKeysButRefusesTrailingData) {
  auto parsed = parse_json_reporting(R"({"a":1,"a":2})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ((*parsed)["a"], 2);
  auto trailing = parse_json_reporting("[] []");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error(), "trailing characters at line 1 column 4");
  EXPECT_FALSE(parse_json("{"));
  EXPECT_EQ(parse_json(" [1] "), Json::array({1}));
}

// A value nested deeper than the limit would overflow the stack once it is copied, compared or
// written (a metadata file or a worker line of "[[[[..." did, found by fuzzing): every reader
// refuses it instead, and takes the deepest value allowed.
TEST(JsonNesting, EveryReaderRefusesValuesNestedDeeperThanTheLimit) {
  // The number in the middle is not a level: nested(2, false) gives [[1]], which is two levels
  // deep.
  auto nested = [](std::size_t levels, bool objects) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += "1";
    for (std::size_t i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
  };
  for (bool objects : {false, true}) {
    const std::string deepest = nested(512, objects);
    EXPECT_TRUE(parse_json_strict(deepest)) << objects;
    EXPECT_TRUE(parse_json_reporting(deepest)) << objects;
    EXPECT_TRUE(parse_json(deepest)) << objects;

    // 513 is the first depth refused, next to the 512 accepted above. 100'000 shows that a reader
    // notices the limit on the way down and does not first build the whole value.
    for (std::size_t levels : {std::size_t{513}, std::size_t{100'000}}) {
      const std::string deep = nested(levels, objects);
      auto strict = parse_json_strict(deep);
      ASSERT_FALSE(strict) << levels;
      EXPECT_EQ(strict.error(), "nested deeper than 512 levels");
      auto reporting = parse_json_reporting(deep);
      ASSERT_FALSE(reporting) << levels;
      EXPECT_EQ(reporting.error(), "nested deeper than 512 levels");
      EXPECT_FALSE(parse_json(deep)) << levels;
    }
  }
  // Brackets inside strings are text, not levels.
  EXPECT_TRUE(parse_json_strict("[\"" + std::string(100'000, '[') + "\"]"));
}

TEST(JsonWriting, PrettyUsesTwoSpacesSortedKeysAndNoFinalLineBreak) {
  Json value = {
      {"zeta", Json::array({1, "two", nullptr})}, {"alpha", {{"empty", Json::object()}}}, {"name", "Crème brûlée ✓"}};
  EXPECT_EQ(to_pretty_json(value),
            "{\n"
            "  \"alpha\": {\n"
            "    \"empty\": {}\n"
            "  },\n"
            "  \"name\": \"Crème brûlée ✓\",\n"
            "  \"zeta\": [\n"
            "    1,\n"
            "    \"two\",\n"
            "    null\n"
            "  ]\n"
            "}");
  EXPECT_EQ(to_compact_json(value), R"({"alpha":{"empty":{}},"name":"Crème brûlée ✓","zeta":[1,"two",null]})");
}

TEST(JsonWriting, OrderedRecordsKeepFieldOrder) {
  // Json would sort these keys, so "b" before "a" in the output shows that insertion order was
  // kept.
  OrderedJson record;
  record["b"] = 1;
  record["a"] = Json::array();
  EXPECT_EQ(to_pretty_json(record), "{\n  \"b\": 1,\n  \"a\": []\n}");
  EXPECT_EQ(to_compact_json(record), R"({"b":1,"a":[]})");
}

TEST(JsonWriting, InvalidUtf8IsReplacedInsteadOfThrowing) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xff escape.
  Json value = {{"bad", std::string("a\xff"
                                    "b")}};
  EXPECT_EQ(to_compact_json(value),
            "{\"bad\":\"a\xEF\xBF\xBD"
            "b\"}");
  EXPECT_EQ(to_pretty_json(value),
            "{\n  \"bad\": \"a\xEF\xBF\xBD"
            "b\"\n}");
  // \xc3 opens a two-byte sequence that never ends; the cut-off lead byte becomes one replacement
  // character.
  OrderedJson ordered = {{"bad", std::string("\xc3")}};
  EXPECT_EQ(to_compact_json(ordered), "{\"bad\":\"\xEF\xBF\xBD\"}");
}

// Single values written straight into a text come out as a Json holding them is written.
TEST(JsonWriting, SingleValuesAreWrittenAsTheirJsonIs) {
  std::string every_byte;
  // Covers the ASCII characters from 1 to 127, control characters included. NUL is left to a
  // separate string built with an explicit length.
  for (int c = 1; c < 0x80; ++c) every_byte.push_back(static_cast<char>(c));
  const std::string texts[] = {"",
                               "plain",
                               every_byte,
                               std::string("nul \0 inside", 13),
                               "\"quoted\" and \\ at the ends\\",
                               "\x1f\x7f/",
                               "\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x8e\xac"};
  for (const auto& text : texts) {
    // The text starts with "x" to show that the function appends and leaves what is already there.
    std::string out = "x";
    append_json_string(out, text);
    EXPECT_EQ(out, "x" + Json(text).dump()) << text;
  }
  // Negative zero must keep its sign, and the infinity and NaN have no JSON form, so the library
  // writes them as null.
  const double doubles[] = {0.0,         -0.0,          1.0,
                            2.5,         0.1,           1e-7,
                            1e21,        1e300,         -1.7976931348623157e308,
                            5e-324,      123456789.125, std::numeric_limits<double>::infinity(),
                            std::nan("")};
  for (const double value : doubles) {
    std::string out;
    append_json_number(out, value);
    EXPECT_EQ(out, Json(value).dump()) << value;
  }
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max()}) {
    std::string out;
    append_json_number(out, value);
    EXPECT_EQ(out, Json(value).dump());
  }
  std::string out;
  // This value does not fit a signed 64-bit integer; passed through one it would come out as -1.
  append_json_number(out, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(out, Json(std::numeric_limits<std::uint64_t>::max()).dump());
}

// Every event a reader gives, as one line of text.
class EventLog {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
  // Returning true tells the parser to go on, so the log runs to the end of the text.
  bool null() { return add("null"); }
  bool boolean(bool value) { return add(value ? "true" : "false"); }
  // The prefixes i and u keep signed and unsigned apart: [1,-1] is logged as [|u1|i-1|]| and a
  // reader that chose the other type would differ.
  bool number_integer(number_integer_t value) { return add("i" + std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) { return add("u" + std::to_string(value)); }
  // The value is logged, not the source text, so 2.50 and 2.5 give the same event while -0.0 still
  // differs from 0.0.
  bool number_float(number_float_t value, const string_t&) { return add("f" + Json(value).dump()); }
  bool string(string_t& value) { return add("s" + value); }
  bool binary(binary_t&) { return add("binary"); }
  bool start_object(std::size_t) { return add("{"); }
  bool key(string_t& value) { return add("k" + value); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return add("error"); }
  std::string log;

 private:
  // The bar separates events, so two neighbouring numbers cannot run together into one.
  bool add(const std::string& event) {
    log += event + "|";
    return true;
  }
};

// The quick reader reads plain text to the events the library's reader gives, and leaves every
// text that reader refuses (and every escape) to it.
TEST(PlainJsonReader, ReadsWhatTheLibraryReadsAndLeavesTheRestToIt) {
  // The long integers sit on both sides of the 64-bit limits: 18446744073709551615 still fits
  // unsigned, one more becomes a float, and the negative pair does the same at the signed minimum.
  // The repeated "a" is plain too, since a duplicate key is simply two key events.
  const std::string plain[] = {
      R"({"clips": [{"clip": 1, "path": "/a/b c/clip_1.mp4", "score": 0.51, "ok": true, "x": null}], "z": {}})",
      " \t\r\n[1, -1, 0, -0, 2.50, -0.0, 1E2, 1e+2, 1e-7, 5e-324, 0.1, 123456789.125]\n",
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      "[\"\", \"\x7f\", \"\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x8e\xac\", [], [[]], {\"\": {}}]",
      "\"text\"",
      "true",
      "0",
      R"({"a": 1, "a": 2, "b": [false]})",
  };
  for (const auto& text : plain) {
    EventLog quick;
    EXPECT_EQ(read_plain_json(text, quick), PlainJsonRead::read) << text;
    EventLog library;
    ASSERT_TRUE(Json::sax_parse(text.begin(), text.end(), &library)) << text;
    EXPECT_EQ(quick.log, library.log) << text;
  }
  const std::string left[] = {
      "",
      "  ",
      "01",
      "1.",
      "-",
      ".5",
      "+1",
      "1e",
      "[1,]",
      "[1 2]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{a:1}",
      "tru",
      "nul",
      "[1] x",
      "1e400",
      "-1e400",
      "1e-400",
      "\"\\n\"",
      "\"\\u00e9\"",
      "\"a\x01\"",
      "\"a\tb\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xff\"",
      "\"open",
      "\xef\xbb\xbf{}",
      "[",
      "{\"a\":[}",
      "NaN",
      "Infinity",
  };
  for (const auto& text : left) {
    EventLog quick;
    // Only the answer is checked, not the log, so a caller must not count on the handler being
    // untouched after not_plain.
    EXPECT_EQ(read_plain_json(text, quick), PlainJsonRead::not_plain) << text;
  }
}

TEST(DisplayToString, ShortestPositionalText) {
  // No exponent is used, however large or small the value, and whole numbers have no ".0". One
  // third stops after sixteen digits because those already identify the double.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.0, "2"},
      {85.0, "85"},
      {72.5, "72.5"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {-0.0, "-0"},
      {0.0, "0"},
      {-3.25, "-3.25"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {123456789.125, "123456789.125"},
      {0.30000000000000004, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {100.0, "100"},
      {12345.678, "12345.678"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_to_string(c.value), c.text) << c.text;
  // The smallest positive double is written 5e-324 in its shortest form, which puts the single
  // digit at decimal place 324, after 323 zeros.
  EXPECT_EQ(display_to_string(std::numeric_limits<double>::denorm_min()), "0." + std::string(323, '0') + "5");
}

TEST(DisplayToString, ReadsBackAsTheSameNumber) {
  // The values include the largest double, the smallest normal one and the smallest subnormal.
  // 9007199254740993 is 2^53 + 1, which no double can hold, so the literal is already rounded to
  // ...992 before it is written.
  for (double value :
       {1.7976931348623157e308, 2.2250738585072014e-308, 9007199254740993.0, 0.1 + 0.2, 5e-324, -123.456e-10}) {
    // Exact equality is intended: one digit too few would read back as a neighbouring double.
    EXPECT_EQ(std::strtod(display_to_string(value).c_str(), nullptr), value) << display_to_string(value);
  }
}

}  // namespace
}  // namespace tarvoni
