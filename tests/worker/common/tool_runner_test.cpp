#include "worker/common/tool_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worker/ai/ai_service.hpp"

namespace tarvoni::worker {
namespace {

// A tool's standard input written from a thread of its own while its output is read; a tool that
// ends without reading it all ends the writer too (the write fails, no hang).
TEST(ToolRunner, WritesAToolsInputWhileReadingItsOutput) {
  ToolRunner runner;
  std::vector<std::string> lines;
  const std::string chunk(64 * 1024, 'x');
  const auto counted = runner.run_with_input(
      {"/bin/sh", "-c", "wc -c; echo done"},
      [&](platform::WritePipe& input) {
        for (int i = 0; i < 32; ++i)
          if (!input.write_all(chunk)) return;
      },
      [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(counted) << counted.error();
  EXPECT_TRUE(counted->status.success());
  EXPECT_EQ(lines, (std::vector<std::string>{std::to_string(32 * chunk.size()), "done"}));

  bool write_failed = false;
  const auto early =
      runner.run_with_input({"/bin/sh", "-c", "head -c 10 >/dev/null; exit 3"}, [&](platform::WritePipe& input) {
        for (int i = 0; i < 64 && !write_failed; ++i) write_failed = !input.write_all(chunk);
      });
  ASSERT_TRUE(early) << early.error();
  EXPECT_EQ(early->status.code, 3);
  EXPECT_TRUE(write_failed);
}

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
