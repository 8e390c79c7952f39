/*
 * Checks how a job's options JSON becomes an output ratio and a clip length, and how a bounded
 * whole number is read from text. The tests call the functions directly with literal input, so no
 * video or worker process is needed.
 */
#include <gtest/gtest.h>

#include "worker/clip_job/job_options.hpp"

namespace tarvoni::worker {
namespace {

TEST(JobOptions, OutputRatioFollowsTheItemsVariant) {
  struct Case {
    const char* options;
    const char* ratio;
  };
  // Unusable values fall back rather than fail. Index 5 is past the two variants, so "square" in
  // output_preset gives 1:1, where the first variant would give 9:16. The index "0" is a string,
  // so "landscape" decides and not the "tiktok" entry.
  const Case cases[] = {
      {"{}", "9:16"},
      {"null", "9:16"},
      {R"({"output_preset":"tiktok"})", "9:16"},
      {R"({"output_preset":"shorts"})", "9:16"},
      {R"({"output_preset":"portrait"})", "4:5"},
      {R"({"output_preset":"square"})", "1:1"},
      {R"({"output_preset":"landscape"})", "16:9"},
      {R"({"output_preset":"21:9"})", "21:9"},
      {R"({"output_preset":"wide"})", "9:16"},
      {R"({"output_preset":"0:9"})", "9:16"},
      {R"({"output_preset":"16:9x"})", "9:16"},
      // A queue item's stored options hold the first ratio in output_preset; its own ratio is
      // the entry at variant_index.
      {R"({"output_preset":"tiktok","output_variants":["tiktok","square"],"variant_index":1})", "1:1"},
      {R"({"output_preset":"square","output_variants":["tiktok","square"],"variant_index":5})", "1:1"},
      {R"({"output_preset":"landscape","output_variants":["tiktok"],"variant_index":"0"})", "16:9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_ratio(Json::parse(c.options)).text(), c.ratio) << c.options;
  }
}

TEST(JobOptions, ClipLengthAndBoundedNumbers) {
  EXPECT_EQ(clip_seconds_for(Json::parse("{}"), 60), 60);
  EXPECT_EQ(clip_seconds_for(Json::parse(R"({"custom_min_duration":5,"custom_max_duration":30})"), 60), 60)
      << "outside custom mode the custom range is not looked at";
  // The custom range clamps the requested length: 60 is above the maximum of 30, so 30 comes back.
  EXPECT_EQ(
      clip_seconds_for(Json::parse(R"({"timing_mode":"custom","custom_min_duration":5,"custom_max_duration":30})"), 60),
      30);
  // Here 60 is below the minimum of 90, so it is raised to 90.
  EXPECT_EQ(clip_seconds_for(
                Json::parse(R"({"timing_mode":"custom","custom_min_duration":90,"custom_max_duration":120})"), 60),
            90);
  EXPECT_EQ(clip_seconds_for(
                Json::parse(R"({"timing_mode":"custom","custom_min_duration":120,"custom_max_duration":90})"), 60),
            60)
      << "an upside-down range is ignored";

  EXPECT_EQ(parse_bounded_int("20", "--clip-count", 1, 100).value(), 20);
  // 0 and 101 sit just outside the range; "5.0" and "7x" start with a valid number but are refused
  // whole.
  for (const char* bad : {"0", "101", "5.0", "-3", "", "7x"}) {
    auto parsed = parse_bounded_int(bad, "--clip-count", 1, 100);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), std::string("--clip-count must be a whole number from 1 to 100 (got \"") + bad + "\").");
  }
}

}  // namespace
}  // namespace tarvoni::worker
