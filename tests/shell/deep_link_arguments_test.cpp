/*
 * Checks how deep_link_from_arguments picks a link from a program's start arguments: there must be
 * exactly two, and the second must be an address whose scheme is in the given list. Everything
 * else gives nullopt.
 */
#include "shell/deep_link_arguments.hpp"

#include <gtest/gtest.h>

using tarvoni::shell::deep_link_from_arguments;

namespace {

TEST(DeepLinkArguments, OnlyOneAddressOfAProgramSchemeAfterTheProgramPath) {
  const std::vector<std::string> schemes = {"zedodavivir"};
  const std::string link = "zedodavivir://add?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc&quality=1080p";
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> expected;
  };
  // An accepted link comes back letter for letter: the percent escapes of `link` are not decoded
  // and "ZEDODAVIVIR:add" keeps its capitals, although the scheme is matched without case.
  const Case cases[] = {
      {{"/usr/bin/tarvoni", link}, link},
      {{"/usr/bin/tarvoni", "ZEDODAVIVIR:add"}, "ZEDODAVIVIR:add"},  // schemes compare without case
      {{"/usr/bin/tarvoni", "zedodavivir:add"}, "zedodavivir:add"},
      {{"/usr/bin/tarvoni"}, std::nullopt},
      {{}, std::nullopt},
      {{"/usr/bin/tarvoni", link, link}, std::nullopt},  // two arguments
      {{"/usr/bin/tarvoni", "--flag", link}, std::nullopt},
      {{"/usr/bin/tarvoni", "https://www.youtube.com/watch?v=abc"}, std::nullopt},  // another scheme
      {{"/usr/bin/tarvoni", "not an address"}, std::nullopt},
      {{"/usr/bin/tarvoni", "zedodavivir"}, std::nullopt},
      {{"/usr/bin/tarvoni", ""}, std::nullopt},
      {{link}, std::nullopt},  // the first argument is the program path, never a link
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deep_link_from_arguments(c.arguments, schemes), c.expected) << ::testing::PrintToString(c.arguments);
  }
  // With no schemes listed, even a well-formed link is refused.
  EXPECT_EQ(deep_link_from_arguments({"/usr/bin/tarvoni", link}, {}), std::nullopt);
}

}  // namespace
