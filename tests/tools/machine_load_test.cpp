// GPU figures from nvidia-smi's CSV lines, and the CPU load between two samples.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "tools/cpu_load.hpp"
#include "tools/gpu_metrics.hpp"

namespace tarvoni::tools {
namespace {

// A whole-number field never makes its record fail. Fractions are cut off (61.7 gives 61),
// negative values and text that is not entirely a number give 0, and values too large for 64 bits,
// infinity included, give the maximum.
TEST(GpuMetrics, FieldRules) {
  const struct {
    const char* text;
    std::uint64_t whole;
  } wholes[] = {
      {"61.7", 61},
      {" 42 ", 42},
      {"-3", 0},
      {"N/A", 0},
      {"[Not Supported]", 0},
      {"", 0},
      {"nan", 0},
      {"+7", 7},
      {"inf", std::numeric_limits<std::uint64_t>::max()},
      {"1e30", std::numeric_limits<std::uint64_t>::max()},
      {"12abc", 0},
      {"--1", 0},
  };
  for (const auto& c : wholes) EXPECT_EQ(whole_number_field(c.text), c.whole) << c.text;

  EXPECT_EQ(decimal_field("35.12"), Json(35.12));
  EXPECT_EQ(decimal_field("[N/A]"), Json(0.0));
  // JSON has no form for infinity or NaN, so a decimal field that parses to one becomes null,
  // while unreadable text such as "[N/A]" becomes 0.0.
  EXPECT_TRUE(decimal_field("inf").is_null());
  EXPECT_TRUE(decimal_field("NaN").is_null());
  EXPECT_TRUE(decimal_field("-infinity").is_null());
}

TEST(GpuMetrics, OneRecordPerLineOfNineFields) {
  // Two of the five lines become records. The blank line and the stray text are skipped without an
  // error, and the last line has eleven fields, of which the first nine are used.
  const std::string output =
      "0, NVIDIA GeForce RTX 3060, 12288, 10240, 37, 5, 55, 35.12, 551.23\r\n"
      "\n"
      "stray text\n"
      "1, Tesla T4, 15360, N/A, [Not Supported], 0, 40, [N/A], 535.1, extra, fields\n";
  auto metrics = parse_gpu_metrics(output);
  ASSERT_TRUE(metrics) << metrics.error();
  ASSERT_EQ((*metrics)["gpus"].size(), 2u);
  EXPECT_EQ((*metrics)["gpu"], (*metrics)["gpus"][0]);
  // The text pins which column feeds which key: 37 is the utilization and 5 the encoder's. The
  // version ends in "551.23", so the carriage return of the line is gone.
  EXPECT_EQ((*metrics)["gpu"].dump(),
            R"({"available":true,"driver_version":"551.23","encoder_utilization":5,"index":0,"memory_free_mb":10240,)"
            R"("memory_total_mb":12288,"name":"NVIDIA GeForce RTX 3060","power_w":35.12,"temperature_c":55,)"
            R"("utilization":37,"vendor":"nvidia"})");
  const Json& second = (*metrics)["gpus"][1];
  EXPECT_EQ(second["index"], 1);
  // Figures the driver does not report become 0, so the device stays in the list with all its
  // keys.
  EXPECT_EQ(second["memory_free_mb"], 0);
  EXPECT_EQ(second["utilization"], 0);
  EXPECT_EQ(second["power_w"], 0.0);
  EXPECT_EQ(second["driver_version"], "535.1");

  EXPECT_EQ(parse_gpu_metrics("").error(), "GPU metrics returned no devices.");
  EXPECT_EQ(parse_gpu_metrics("0, too, few\n").error(), "GPU metrics returned no devices.");
}

TEST(CpuLoad, BetweenTwoSamples) {
  using Sample = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // Total and idle are running counters, and the load is the share of elapsed time that was not
  // idle. From (1000, 500) to (1003, 501) three units passed, one of them idle: 2/3 gives 66.7.
  const struct {
    Sample previous;
    std::uint64_t total, idle;
    double load;
  } cases[] = {
      {std::nullopt, 1000, 500, 0},            // first call
      {Sample({1000, 500}), 1000, 500, 0},     // no time passed
      {Sample({1000, 500}), 900, 400, 0},      // total went back
      {Sample({1000, 500}), 2000, 1000, 50},   // half idle
      {Sample({1000, 500}), 1003, 501, 66.7},  // 2/3 rounded to one decimal
      {Sample({0, 0}), 8, 7, 12.5},            // 12.5 stays
      {Sample({0, 0}), 2000, 1999, 0.1},       // 0.05 rounds half away from zero
      {Sample({1000, 500}), 2000, 400, 100},   // idle went back: counted as no idle
      {Sample({1000, 500}), 2000, 5000, 0},    // more idle than time: 0
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(cpu_load_between(c.previous, c.total, c.idle), c.load) << c.total;
}

TEST(CpuLoad, ABusyCoreIsSeenAsBusy) {
  CpuSampler sampler;
  auto first = sampler.cpu_load();
  ASSERT_TRUE(first) << first.error();
  // The first call has no earlier sample to compare with, so it answers 0.0 and its reading
  // becomes the start of the interval measured below.
  EXPECT_EQ(first->dump(), R"({"cpu":0.0})");

  std::atomic<bool> stop{false};
  std::thread spinner([&] {
    // Volatile makes each addition a real memory access, so the loop stays busy work.
    volatile std::uint64_t n = 0;
    while (!stop.load(std::memory_order_relaxed)) n = n + 1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  auto second = sampler.cpu_load();
  // The spinner is stopped only after the second sample, so it is busy for the whole interval. It
  // is joined before the next ASSERT, because leaving the test with a joinable thread would end
  // the program.
  stop = true;
  spinner.join();
  ASSERT_TRUE(second) << second.error();
  const double load = (*second)["cpu"].get<double>();
  // The load covers all cores, so one busy core of eight adds 12.5 and the check asks for half of
  // that, 6.25. hardware_concurrency() may return 0, and max() keeps that from becoming a division
  // by zero.
  const double one_core = 100.0 / std::max(1u, std::thread::hardware_concurrency());
  EXPECT_GE(load, one_core * 0.5) << "one spinning core of " << std::thread::hardware_concurrency();
  EXPECT_LE(load, 100.0);
}

TEST(CpuLoad, BrokenSamplerLock) {
  CpuSampler sampler;
  sampler.previous().mark_broken();
  EXPECT_EQ(sampler.cpu_load().error(), "CPU sampler unavailable.");
}

}  // namespace
}  // namespace tarvoni::tools
