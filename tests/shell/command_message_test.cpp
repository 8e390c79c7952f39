/*
 * Checks two readers of JSON that comes from the page. parse_command_message turns one raw text
 * into a command name and an argument object, and read_dialog_options turns an argument object
 * into typed dialog options. Both give either a value or an error text, and the tables pin the
 * error wording as well as the refusal. Accepted inputs follow, with their defaults and values
 * read back.
 */
#include "shell/command_message.hpp"
#include "shell/dialog_options.hpp"

#include <gtest/gtest.h>

namespace tarvoni::shell {
namespace {

// Gives 2 × depth bytes of valid JSON, as nested(2) is "[[]]", so a refusal comes from the depth
// and not from broken syntax.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(CommandMessage, HostileTextsAreRefusedBeforeParsing) {
  // The argument alone is as long as the limit; the 28 bytes before it and the 3 after it put the
  // message 31 bytes over.
  const std::string huge = R"({"command":"x","args":{"s":")" + std::string(kMaxCommandMessageBytes, 'a') + R"("}})";
  // The million brackets are no object either, yet the depth error is expected, so depth is judged
  // before the shape. The NUL cases are joined from std::string parts because a text built from a
  // plain char pointer would end at its first NUL and lose the rest.
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"not JSON", "{", "invalid command message: parse error at line 1, column 2"},
      {"not an object", "[1]", "invalid command message: not an object"},
      {"no name", R"({"args":{}})", "invalid command message: `command` must be a text"},
      {"name not a text", R"({"command":5})", "invalid command message: `command` must be a text"},
      {"args not an object", R"({"command":"x","args":[1]})", "invalid command message: `args` must be an object"},
      {"duplicate key", R"({"command":"read","command":"delete_everything"})",
       "invalid command message: duplicate key `command` in a JSON object"},
      {"duplicate key in the arguments", R"({"command":"x","args":{"path":"a","path":"b"}})",
       "invalid command message: duplicate key `path` in a JSON object"},
      {"NUL byte", std::string(R"({"command":"get_output_directories"})") + std::string(1, '\0') + "junk",
       "invalid command message: message contains a NUL byte"},
      {"NUL inside a text", R"({"command":"x)" + std::string(1, '\0') + R"(y"})",
       "invalid command message: message contains a NUL byte"},
      {"nested 129 deep", R"({"command":"x","args":{"a":)" + nested(128) + "}}",
       "invalid command message: message nested deeper than 128 levels"},
      {"nested a million deep", nested(1'000'000), "invalid command message: message nested deeper than 128 levels"},
      {"too large", huge,
       "invalid command message: message too large: " + std::to_string(huge.size()) + " bytes (the limit is 16777216)"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_command_message(c.text);
    ASSERT_FALSE(parsed) << c.name;
    // Only the start is compared, as the "not JSON" case lists just the position and the parser's
    // own wording may follow it.
    EXPECT_TRUE(parsed.error().starts_with(c.error)) << c.name << ": " << parsed.error();
  }
}

TEST(CommandMessage, LegalMessagesPassIncludingTheLargestArgumentEscaped) {
  // Left out or null, `args` comes back as an empty object, so a reader of it needs no separate
  // null case.
  auto plain = parse_command_message(R"({"command":"get_output_directories"})");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->command, "get_output_directories");
  EXPECT_EQ(plain->args, Json::object());
  auto null_args = parse_command_message(R"({"command":"x","args":null})");
  ASSERT_TRUE(null_args);
  EXPECT_EQ(null_args->args, Json::object());

  // 2,097,152 bytes of subtitle text made of control characters, each written "\u00XX": the
  // message is six times that, and passes whole.
  std::string cues(2'097'152, '\x01');
  for (std::size_t i = 0; i < cues.size(); i += 3) cues[i] = '\x1f';
  // The 120 arrays sit inside the message object and the `args` object, which makes 122 levels,
  // still within the 128 allowed.
  const std::string text =
      Json{{"command", "save_subtitles"}, {"args", {{"cues", cues}, {"nested", Json::parse(nested(120))}}}}.dump();
  // The escapes take 6 × 2,097,152 = 12,582,912 bytes, over this floor and under the 16,777,216
  // limit. Without the floor, a shorter way of writing the characters would quietly make this a
  // smaller test.
  ASSERT_GT(text.size(), 12'000'000u);
  auto big = parse_command_message(text);
  ASSERT_TRUE(big) << big.error();
  // get_ref compares the text in place, without copying two megabytes out of the JSON value.
  EXPECT_EQ(big->args["cues"].get_ref<const std::string&>(), cues);
  // A string full of brackets is no nesting.
  auto brackets = parse_command_message(R"({"command":"x","args":{"s":")" + nested(5000) + R"("}})");
  ASSERT_TRUE(brackets) << brackets.error();
}

TEST(DialogOptions, EveryOptionIsTypeChecked) {
  // List errors carry the index of the bad entry: a good "Video" filter followed by "x" is
  // reported as `filters[1]`, so checking goes on past the first good entry.
  const struct {
    const char* options;
    const char* error;
  } refused[] = {
      {R"({"multiple":1})", "`multiple` must be true or false"},
      {R"({"directory":"yes"})", "`directory` must be true or false"},
      {R"({"title":["x"]})", "`title` must be a text"},
      {R"({"defaultPath":{}})", "`defaultPath` must be a text"},
      {R"({"filters":{}})", "`filters` must be a list of filters"},
      {R"({"filters":[{"name":5,"extensions":[]}]})", "`filters[0].name` must be a text"},
      {R"({"filters":[{"name":"Video","extensions":["mp4"]},"x"]})", "`filters[1]` must be an object"},
      {R"({"filters":[{"name":"Video"}]})", "`filters[0].extensions` must be a list of texts"},
      {R"({"filters":[{"name":"Video","extensions":["mp4",4]}]})", "`filters[0].extensions` must be a list of texts"},
      {R"("text")", "`options` must be an object"},
  };
  for (const auto& c : refused) {
    auto read = read_dialog_options("plugin:dialog|open", Json{{"options", Json::parse(c.options)}});
    ASSERT_FALSE(read) << c.options;
    EXPECT_EQ(read.error(), std::string("invalid args `options` for command `plugin:dialog|open`: ") + c.error);
  }

  // Missing options are no error: the flag reads as false. Below, a null title likewise counts as
  // absent instead of failing the text check.
  auto none = read_dialog_options("plugin:dialog|save", Json::object());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->multiple);
  auto nulls = read_dialog_options("plugin:dialog|save", Json::parse(R"({"options":{"title":null,"multiple":null}})"));
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->title);

  auto full = read_dialog_options(
      "plugin:dialog|open",
      Json::parse(R"({"options":{"title":"Pilih","defaultPath":"/v","multiple":true,"directory":false,
                      "filters":[{"name":"Video","extensions":["mp4","mkv"]}]}})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->title, "Pilih");
  EXPECT_EQ(full->default_path, "/v");
  EXPECT_TRUE(full->multiple);
  ASSERT_EQ(full->filters.size(), 1u);
  EXPECT_EQ(full->filters[0].extensions, (std::vector<std::string>{"mp4", "mkv"}));
}

}  // namespace
}  // namespace tarvoni::shell
