/*
 * Failures reach the host in two forms, and both are read back here. failure_of_event takes a
 * job_failed event, while refusal_of_output takes the whole standard error text of a one-shot run.
 * Each gives an error with a message and a code, or nothing when the input is no failure.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "contract/worker_failures.hpp"
#include "support/recorded_output.hpp"

namespace tarvoni::contract {
namespace {

TEST(WorkerFailures, TheWorkersRealFailuresReadBackWithTheirMessageAndCode) {
  // The worker's failure events on bad input, recorded by tests/worker/clip_job/clip_job_test.cpp.
  const Json failures = testing::read_recorded("clip_job_failures");
  const std::map<std::string, ErrorCode> expected = {
      {"missing file", ErrorCode::invalid_input}, {"folder", ErrorCode::invalid_input},
      {"not a video", ErrorCode::not_video_file}, {"shorter than one clip", ErrorCode::invalid_input},
      {"unwritable output", ErrorCode::failed},   {"sound only", ErrorCode::not_video_file},
  };
  // Equal sizes make a newly recorded failure fail the test until its expected code is added here.
  ASSERT_EQ(failures.size(), expected.size()) << failures.dump();
  for (const auto& [name, code] : expected) {
    const Json& event = failures[name];
    const auto failure = failure_of_event(event);
    ASSERT_TRUE(failure) << name;
    EXPECT_EQ(failure->code(), code) << name;
    EXPECT_EQ(failure->message(), event["message"].get<std::string>()) << name;
  }
}

// A code the worker does not send must not hide the failure itself, so it reads as the general
// failed code. A different event type, or a value that is no object, gives nothing.
TEST(WorkerFailures, AnUnknownOrMissingCodeReadsAsFailedAndOtherEventsAsNoFailure) {
  EXPECT_EQ(failure_of_event(Json{{"type", "job_failed"}, {"message", "m"}, {"code", "capacity_full"}})->code(),
            ErrorCode::failed);  // a host refusal's code is none the worker sends
  EXPECT_EQ(failure_of_event(Json{{"type", "job_failed"}, {"message", "m"}})->code(), ErrorCode::failed);
  EXPECT_EQ(failure_of_event(Json{{"type", "job_failed"}, {"message", "m"}, {"code", "network"}})->code(),
            ErrorCode::network);
  EXPECT_FALSE(failure_of_event(Json{{"type", "job_completed"}, {"message", "m"}}));
  EXPECT_FALSE(failure_of_event(Json::array()));
}

// A one-shot refusal is read from the last line of standard error only, whatever came before it.
TEST(WorkerFailures, ARefusalLineReadsBackFromTheEndOfStandardError) {
  // The line is made by the same refusal_event that describes a refusal, so writer and reader are
  // tested together.
  const std::string line = to_compact_json(refusal_event(Error("File bukan video.", ErrorCode::not_video_file)));
  // Blank lines after the refusal are skipped, but other words after it hide it: with
  // "Segmentation fault" last, nothing is read. A refusal without a message is not accepted
  // either.
  const struct {
    const char* name;
    std::string err;
    std::optional<ErrorCode> code;  // nothing: no refusal read
  } cases[] = {
      {"the line alone", line + "\n", ErrorCode::not_video_file},
      {"after a tool's words, before blank lines", "[mov] moov atom not found\n" + line + "\n\n  \n",
       ErrorCode::not_video_file},
      {"a code the worker does not send", R"({"type":"refused","message":"File bukan video.","code":"closing"})",
       ErrorCode::failed},
      {"words after the line", line + "\nSegmentation fault\n", std::nullopt},
      {"another event", R"({"type":"job_failed","message":"File bukan video.","code":"network"})", std::nullopt},
      {"no message", R"({"type":"refused","code":"network"})", std::nullopt},
      {"plain text", "File bukan video.\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto refusal = refusal_of_output(c.err);
    // Presence is compared first and ends the test on a mismatch, so the code below is only read
    // where both sides have one.
    ASSERT_EQ(refusal.has_value(), c.code.has_value()) << c.name;
    if (!refusal) continue;
    EXPECT_EQ(refusal->message(), "File bukan video.") << c.name;
    EXPECT_EQ(refusal->code(), *c.code) << c.name;
  }
}

}  // namespace
}  // namespace tarvoni::contract
