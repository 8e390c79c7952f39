// The log of the tools a worker runs: the bench replays its lines as commands, so every line must
// come whole and give back the exact argument list, however many tools end at once.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "support/temp_home.hpp"
#include "worker/common/tool_log.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {
namespace {

TEST(ToolLog, EveryRunIsOneWholeLineWithItsExactArgumentsAndExit) {
  testing::TempDir dir;
  const auto log = dir.path() / "tools.jsonl";
  testing::ScopedEnvironment environment;
  environment.unset(kToolLogVariable);
  ToolRunner quiet;
  ASSERT_TRUE(quiet.run({"/bin/sh", "-c", "exit 0"}));
  EXPECT_FALSE(std::filesystem::exists(log)) << "nothing is written without the variable";

  environment.set(kToolLogVariable, log.string());
  // Arguments a filter graph or a file name may hold, and one longer than a pipe's buffer.
  const std::string awkward = "subtitles=filename='/tmp/a b\\:c'\n\"x\"\t\xC3\xA9";
  const std::string long_argument(100000, 'x');
  constexpr int kThreads = 4;
  constexpr int kRuns = 5;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        ToolRunner runner;
        for (int i = 0; i < kRuns; ++i)
          (void)runner.run({"/bin/sh", "-c", "exit \"$1\"", "sh", std::to_string(t * 10 + i), awkward, long_argument});
      });
  }
  ToolRunner runner;
  ASSERT_TRUE(runner.run({"/bin/sh", "-c", "sleep 0.2"}));
  ASSERT_TRUE(runner.run({"/bin/sh", "-c", "kill -9 $$"}));

  std::istringstream lines(testing::read_text(log));
  std::set<int> exits;
  int count = 0;
  Json last;
  for (std::string line; std::getline(lines, line); ++count) {
    auto parsed = parse_json_strict(line);
    ASSERT_TRUE(parsed) << parsed.error() << " in line " << count;
    last = *parsed;
    const auto argv = last.at("argv").get<std::vector<std::string>>();
    EXPECT_GT(last.at("started").get<double>(), 1.7e9);
    EXPECT_GE(last.at("seconds").get<double>(), 0);
    if (count < kThreads * kRuns) {
      ASSERT_EQ(argv.size(), 7u);
      EXPECT_EQ(argv[5], awkward);
      EXPECT_EQ(argv[6], long_argument);
      EXPECT_EQ(last.at("exit").get<int>(), std::stoi(argv[4]));
      exits.insert(last.at("exit").get<int>());
    } else if (count == kThreads * kRuns) {
      EXPECT_EQ(argv.back(), "sleep 0.2");
      EXPECT_GE(last.at("seconds").get<double>(), 0.2);
      EXPECT_EQ(last.at("exit"), 0);
    }
  }
  EXPECT_EQ(count, kThreads * kRuns + 2);
  EXPECT_EQ(exits.size(), static_cast<std::size_t>(kThreads * kRuns));
  EXPECT_TRUE(last.at("exit").is_null()) << "a tool killed by a signal has no exit code";
}

}  // namespace
}  // namespace tarvoni::worker
