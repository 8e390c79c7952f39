#include "worker/common/tool_runner.hpp"

#include <gtest/gtest.h>

#include "worker/ai/ai_service.hpp"

namespace tarvoni::worker {
namespace {

// The worker's failures of a tool keep the code of what went wrong under the words put before it.
TEST(ToolFailure, NamesTheRunAndKeepsTheRunnersCode) {
  struct Case {
    Result<ToolRun> run;
    std::string message;
    ErrorCode code;
  };
  ToolRun exited;
  exited.stderr_tail = "first line\n  moov atom not found  \n";
  const Case cases[] = {
      {fail(ErrorCode::network, "unreachable"), "ffmpeg gagal: unreachable.", ErrorCode::network},
      {fail(std::string(kToolCancelled)), "ffmpeg gagal: cancelled.", ErrorCode::failed},
      {exited, "ffmpeg gagal (moov atom not found).", ErrorCode::failed},
      {ToolRun{}, "ffmpeg gagal.", ErrorCode::failed},
  };
  for (const auto& c : cases) {
    const Error error = tool_failure("ffmpeg gagal", c.run);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(error.code(), c.code) << c.message;
  }
}

TEST(ToolFailure, RedactingAServiceErrorKeepsItsCode) {
  AiServiceConfig config;
  config.api_key = "sk-rahasia";
  const AiClient client(config);
  const Error redacted = client.redact(Error("ditolak untuk sk-rahasia", ErrorCode::network));
  EXPECT_EQ(redacted.message(), "ditolak untuk ***");
  EXPECT_EQ(redacted.code(), ErrorCode::network);
}

}  // namespace
}  // namespace tarvoni::worker
