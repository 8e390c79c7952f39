#include "core/result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvoni {
namespace {

// Joining an error into a longer text would make plain text of it, with the code "failed".
template <class Left, class Right>
concept Joinable = requires(const Left& left, const Right& right) {
  left + right;
};
static_assert(!Joinable<const char*, Error>);
static_assert(!Joinable<std::string, Error>);
static_assert(!Joinable<Error, const char*>);
static_assert(!Joinable<Error, std::string>);
static_assert(!Joinable<Error, Error>);
static_assert(Joinable<const char*, std::string>, "plain text still joins");

Result<int> failing(ErrorCode code) { return fail(code, "tidak ada stream video."); }

Result<int> through_try(ErrorCode code) { return TRY(failing(code)) + 1; }

Result<int> with_context(ErrorCode code) {
  auto value = through_try(code);
  if (!value) return fail(value.error().context("File bukan video yang dapat dibaca: ", " (dilewati)"));
  return value;
}

TEST(ErrorContext, EveryCodeSurvivesTryAndContext) {
  for (const ErrorCode code : kAllErrorCodes) {
    const auto result = with_context(code);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), code) << error_code_name(code);
    EXPECT_EQ(result.error().message(), "File bukan video yang dapat dibaca: tidak ada stream video. (dilewati)");
  }
  // A message made from plain text is a failure the page only shows.
  EXPECT_EQ(Error("teks").code(), ErrorCode::failed);
  EXPECT_EQ(Error("teks").context("a: ").code(), ErrorCode::failed);
}

TEST(ErrorContext, APlainExpectedBecomesAResult) {
  const std::expected<int, Error> plain = std::unexpected(Error("x", ErrorCode::network));
  const Result<int> result = plain;
  EXPECT_EQ(result.error().code(), ErrorCode::network);
  const Status done = {};
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tarvoni
