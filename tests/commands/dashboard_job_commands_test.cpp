// The dashboard clip job's commands reached by name through the program's dispatcher: their
// arguments are decoded and their refusals come back word for word. (The job itself is tested
// against the fake worker in tests/processing.)
#include <gtest/gtest.h>

#include "states/managed_states.hpp"
#include "commands/dispatcher.hpp"
#include "dispatch_helpers.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::commands {
namespace {

using testing::call;

class DashboardJobCommandsTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  CommandDispatcher dispatcher{app, states};
};

TEST_F(DashboardJobCommandsTest, AnswersAsTheJobSays) {
  struct Case {
    const char* command;
    Json args;
    const char* expected_error;
  };
  const Case cases[] = {
      {"start_job", Json{{"url", "ftp://example.com/v.mp4"}, {"options", Json::object()}},
       "Invalid or unsupported video URL."},
      {"start_job", Json{{"url", "not a url"}, {"options", Json::object()}}, "Invalid or unsupported video URL."},
      {"start_job", Json{{"options", Json::object()}},
       "invalid args `url` for command `start_job`: command start_job missing required key url"},
      {"start_local_job", Json{{"options", Json::object()}},
       "invalid args `path` for command `start_local_job`: command start_local_job missing required key path"},
      {"submit_analysis_decision", Json{{"jobId", "job_x"}, {"decisionId", "d"}, {"choice", "full"}},
       "Job is no longer active."},
      {"submit_analysis_decision", Json{{"jobId", "job_x"}, {"decisionId", "d"}, {"choice", "max"}},
       "Pilihan analisis tidak valid."},
      {"submit_analysis_decision", Json{{"jobId", "job_x"}, {"decisionId", "d"}},
       "invalid args `choice` for command `submit_analysis_decision`: command submit_analysis_decision missing required key choice"},
  };
  for (const auto& c : cases) {
    const auto answer = call(dispatcher, c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.error(), c.expected_error) << c.command << " " << c.args.dump();
  }
  // With no job stored, a cancel has nothing to stop and answers null.
  EXPECT_EQ(call(dispatcher, "cancel_job", Json{{"jobId", "job_unknown"}}).value(), "null");
  EXPECT_TRUE(app.events_snapshot().empty());
}

}  // namespace
}  // namespace tarvoni::commands
