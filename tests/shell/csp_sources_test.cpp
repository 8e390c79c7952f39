#include "shell/csp_sources.hpp"

#include <gtest/gtest.h>

using tarvoni::shell::with_source;

TEST(CspSources, AddsTheSourceToTheNamedDirectivesOnly) {
  const std::string origin = "http://127.0.0.1:41234";
  struct Case {
    std::string policy;
    std::string expected;
  };
  const Case cases[] = {
      {"default-src 'self'; img-src 'self' data:; media-src 'self' blob:; script-src 'self'",
       "default-src 'self'; img-src 'self' data: " + origin + "; media-src 'self' blob: " + origin +
           "; script-src 'self'"},
      // Last directive, trailing separator and white space, other letter case.
      {"IMG-SRC 'self'  ;media-src 'none';", "IMG-SRC 'self' " + origin + "  ;media-src 'none' " + origin + ";"},
      // Listed already: unchanged.
      {"img-src " + origin + "; media-src 'self'", "img-src " + origin + "; media-src 'self' " + origin},
      // A directive whose name merely starts the same, or that the policy lacks, is left alone.
      {"img-src-elem 'self'; default-src 'self'", "img-src-elem 'self'; default-src 'self'"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(with_source(c.policy, {"img-src", "media-src"}, origin), c.expected) << c.policy;
}
