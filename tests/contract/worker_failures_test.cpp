#include <gtest/gtest.h>

#include <map>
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
  ASSERT_EQ(failures.size(), expected.size()) << failures.dump();
  for (const auto& [name, code] : expected) {
    const Json& event = failures[name];
    const auto failure = failure_of_event(event);
    ASSERT_TRUE(failure) << name;
    EXPECT_EQ(failure->code(), code) << name;
    EXPECT_EQ(failure->message(), event["message"].get<std::string>()) << name;
  }
}

TEST(WorkerFailures, AnUnknownOrMissingCodeReadsAsFailedAndOtherEventsAsNoFailure) {
  EXPECT_EQ(failure_of_event(Json{{"type", "job_failed"}, {"message", "m"}, {"code", "capacity_full"}})->code(),
            ErrorCode::failed);  // a host refusal's code is none the worker sends
  EXPECT_EQ(failure_of_event(Json{{"type", "job_failed"}, {"message", "m"}})->code(), ErrorCode::failed);
  EXPECT_EQ(failure_of_event(Json{{"type", "job_failed"}, {"message", "m"}, {"code", "network"}})->code(),
            ErrorCode::network);
  EXPECT_FALSE(failure_of_event(Json{{"type", "job_completed"}, {"message", "m"}}));
  EXPECT_FALSE(failure_of_event(Json::array()));
}

}  // namespace
}  // namespace tarvoni::contract
