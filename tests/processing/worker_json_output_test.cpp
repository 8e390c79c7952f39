/*
 * Runs parse_worker_json_output over tables of worker output and compares either the JSON value it
 * finds or the whole failure message it builds. One table covers where in the output a value may
 * stand, the other the wording when the output is empty or holds no usable value. A last test pins
 * how much of each stream is quoted in such a message.
 */
#include "processing/worker_json_output.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvoni::processing {
namespace {

TEST(ParseWorkerJsonOutput, FindsTheResult) {
  const struct {
    const char* name;
    std::string output;
    // Braces holding text-keyed pairs build an object and other braces a list, so Json{{"a", 1}}
    // is {"a":1} and Json{1, 2} is [1,2].
    Json expected;
  } cases[] = {
      {"last line after logs, CRLF and blank lines", "log one\r\nlog two\r\n{\"a\":1}\r\n\r\n\r\n", Json{{"a", 1}}},
      {"object printed over several lines after a log line", "starting\n{\n  \"name\": \"x\",\n  \"n\": [1, 2]\n}\n",
       Json{{"name", "x"}, {"n", {1, 2}}}},
      {"a number", "log\n42\n", Json(42)},
      {"null", "log\nnull", Json(nullptr)},
      {"no final line feed", "log\n{\"ok\":true}", Json{{"ok", true}}},
      {"unicode blank lines after the result", "{\"x\":1}\n\u00a0\u2003\n", Json{{"x", 1}}},
      {"invalid UTF-8 in an earlier log line", "bad \xff\xfe bytes\n[1,2]\n", Json{1, 2}},
  };
  for (const auto& c : cases) {
    auto value = parse_worker_json_output(c.output, "");
    // Has to stop the test on failure, because the next line dereferences the value. The streamed
    // error text is evaluated only when the assertion fails.
    ASSERT_TRUE(value.has_value()) << c.name << ": " << value.error();
    EXPECT_EQ(*value, c.expected) << c.name;
  }
}

TEST(ParseWorkerJsonOutput, FailureMessages) {
  const struct {
    const char* name;
    // The full message is compared. Quoted text loses its outer white space, so "
    // Traceback\nValueError: x\n" is quoted from "Traceback" to "x", and a blank error text adds
    // no "Error terakhir" part at all.
    std::string output, errors, expected;
  } cases[] = {
      {"object first, plain word last", "{\"a\":1}\ndone\n", "",
       "Worker mengembalikan data tidak valid. Output terakhir: {\"a\":1}\ndone"},
      {"invalid output with an error tail", "not json\n", "  Traceback\nValueError: x\n",
       "Worker mengembalikan data tidak valid. Output terakhir: not json. Error terakhir: Traceback\nValueError: x"},
      {"empty output, two-line traceback", "", "Traceback (most recent call last):\nRuntimeError: boom\n",
       "Worker selesai tanpa keluaran. Error terakhir: Traceback (most recent call last):\nRuntimeError: boom"},
      {"blank output, blank errors", " \n\r\n", "  \n \n", "Worker selesai tanpa keluaran."},
      {"truncated JSON without a final line", "{\"a\":", "",
       "Worker mengembalikan data tidak valid. Output terakhir: {\"a\":"},
      {"invalid UTF-8 output is quoted with replacement characters", "\xff\xfe", "\xc3",
       "Worker mengembalikan data tidak valid. Output terakhir: \ufffd\ufffd. Error terakhir: \ufffd"},
  };
  for (const auto& c : cases) {
    auto value = parse_worker_json_output(c.output, c.errors);
    ASSERT_FALSE(value.has_value()) << c.name;
    EXPECT_EQ(value.error(), c.expected) << c.name;
  }
}

// The output is one line of 10000 characters whose last 400 are all 'b'. A tail one character
// longer would start with an 'a', and a shorter one would miss a 'b'.
TEST(ParseWorkerJsonOutput, TailsAreTheLast400Characters) {
  std::string output(9600, 'a');
  output += std::string(400, 'b');
  auto value = parse_worker_json_output(output, "");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "Worker mengembalikan data tidak valid. Output terakhir: " + std::string(400, 'b'));

  // Two-byte characters: 400 characters are 800 bytes, never cut inside a character.
  std::string wide;
  // A tail counted in bytes would hold only 200 of these characters, so the comparison below tells
  // the two ways of counting apart.
  for (int i = 0; i < 1000; ++i) wide += "\u00e9";
  std::string expected_tail;
  for (int i = 0; i < 400; ++i) expected_tail += "\u00e9";
  auto wide_value = parse_worker_json_output("", wide);
  ASSERT_FALSE(wide_value.has_value());
  EXPECT_EQ(wide_value.error(), "Worker selesai tanpa keluaran. Error terakhir: " + expected_tail);
}

}  // namespace
}  // namespace tarvoni::processing
