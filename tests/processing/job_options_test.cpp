/*
 * Checks the steps between a job's JSON options and its worker's command line:
 * validate_job_options accepts or refuses the options, job_resume_key extracts the key, and
 * clip_job_arguments builds the argument list. The functions are called directly and no worker is
 * started. Values of an unexpected type are mostly passed over or replaced by a default, while
 * values of the right type outside their limits are refused with a fixed message.
 */
#include "processing/job_options.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "processing/clip_job_run.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing {
namespace {

TEST(JobOptions, OptionCheck) {
  struct Case {
    Json options;
    // Nothing here means that the options are accepted.
    std::optional<std::string> message;
  };
  // Limits are inclusive: 480 passes, and so does a custom minimum and maximum of 5. With two
  // faults the count is reported first, as for 21 with a duration of 10. The highlight reel lifts
  // the count limit but not the custom timing checks. A count of -3 or the text "50" lies outside
  // 1 to 20 and still passes, so the range is not applied to such values. Fractions are compared
  // as they are: 4.9 is below 5. "Custom" is not "custom", so its minimum of 1 goes unchecked.
  const std::vector<Case> cases = {
      {Json::object(), std::nullopt},
      {Json(nullptr), std::nullopt},
      {Json{{"clip_count", 0}}, "Clip count must be between 1 and 20."},
      {Json{{"clip_count", 21}}, "Clip count must be between 1 and 20."},
      {Json{{"clip_count", 21}, {"clip_duration", 10}}, "Clip count must be between 1 and 20."},
      {Json{{"clip_count", 0}, {"highlight_reel", true}}, std::nullopt},
      {Json{{"clip_count", -3}}, std::nullopt},
      {Json::parse(R"({"clip_count": 5.0})"), std::nullopt},
      {Json{{"clip_count", "50"}}, std::nullopt},
      {Json{{"clip_duration", 59}}, "Internal clip boundary must be between 60 and 480 seconds."},
      {Json{{"clip_duration", 480}}, std::nullopt},
      {Json{{"timing_mode", "custom"}, {"custom_min_duration", 4.9}},
       "Custom minimum duration must be between 5 and 14400 seconds."},
      {Json{{"timing_mode", "custom"}, {"custom_min_duration", 5}, {"custom_max_duration", 5}}, std::nullopt},
      {Json{{"timing_mode", "custom"}, {"custom_max_duration", 14401}},
       "Custom maximum duration must be between 5 and 14400 seconds."},
      {Json{{"timing_mode", "custom"}, {"custom_min_duration", 120}, {"custom_max_duration", 60}},
       "Custom minimum duration cannot exceed maximum duration."},
      {Json{{"timing_mode", "custom"}, {"custom_min_duration", "x"}, {"custom_max_duration", 50}},
       "Custom minimum duration cannot exceed maximum duration."},  // the text counts as 60
      {Json{{"timing_mode", "Custom"}, {"custom_min_duration", 1}}, std::nullopt},
      {Json{{"highlight_reel", true}, {"timing_mode", "custom"}, {"custom_min_duration", 1}},
       "Custom minimum duration must be between 5 and 14400 seconds."},
  };
  for (const auto& c : cases) {
    // Names the failing row by its options, since the assertions are shared by the whole table.
    SCOPED_TRACE(c.options.dump());
    auto checked = validate_job_options(c.options);
    if (c.message) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), *c.message);
    } else {
      EXPECT_TRUE(checked) << checked.error();
    }
  }
}

// Every clip job (the dashboard's, a local file's, a hook queue item's, a highlight reel) passes
// this check before its worker starts: a logo other than the stored one never reaches a worker.
TEST(JobOptions, TheLogoIsOnlyTheStoredOne) {
  testing::TempHome home;
  // This file is not created in the test, so the path is accepted without a logo being there.
  const std::string stored = (home.data() / "com.obrelu.zedodavivir" / "cache" / "brand-logo.png").string();
  const std::string secret = (home.home() / "Private" / "secret.png").string();
  // The other image does exist, so its refusal comes from where it lies and not from a missing
  // file.
  testing::write_text(secret, "private");
  EXPECT_TRUE(validate_job_options(Json{{"brand_logo", stored}}));
  EXPECT_TRUE(validate_job_options(Json{{"brand_logo", ""}}));
  EXPECT_TRUE(validate_job_options(Json{{"brand_logo", 5}})) << "not a text: the worker takes no logo from it";
  // The second set shows that switching on the highlight reel does not bypass the logo check.
  for (const Json& options : {Json{{"brand_logo", secret}}, Json{{"highlight_reel", true}, {"brand_logo", secret}}}) {
    auto checked = validate_job_options(options);
    ASSERT_FALSE(checked) << options.dump();
    EXPECT_EQ(checked.error(), "The brand logo must be the logo chosen in the settings.");
  }
}

TEST(JobOptions, ResumeKey) {
  struct Case {
    Json options;
    std::optional<std::string> key;  // nothing: refused
  };
  // A missing key or one that is not a text, such as 12, gives "default". A text is taken
  // unchanged or refused, never repaired. 100 characters pass and 101 do not; letters, digits,
  // underscore and hyphen pass. A space, a dot or a slash is refused, so "../x" cannot become a
  // key, and the two UTF-8 bytes of an accented letter are refused as well.
  const std::vector<Case> cases = {
      {Json::object(), "default"},
      {Json{{"resume_key", 12}}, "default"},
      {Json{{"resume_key", "abc_DEF-09"}}, "abc_DEF-09"},
      {Json{{"resume_key", std::string(100, 'k')}}, std::string(100, 'k')},
      {Json{{"resume_key", std::string(101, 'k')}}, std::nullopt},
      {Json{{"resume_key", ""}}, std::nullopt},
      {Json{{"resume_key", "a b"}}, std::nullopt},
      {Json{{"resume_key", "a.b"}}, std::nullopt},
      {Json{{"resume_key", "../x"}}, std::nullopt},
      {Json{{"resume_key", "caf\xC3\xA9"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    auto key = job_resume_key(c.options);
    if (c.key) {
      ASSERT_TRUE(key);
      EXPECT_EQ(*key, *c.key);
    } else {
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error(), "Resume key tidak valid.");
    }
  }
}

// Gives each flag its own value, so that two swapped arguments show up in a comparison. Tests
// change single fields of their copy.
ClipJobFlags sample_flags() {
  ClipJobFlags flags;
  flags.job_id = "job_1";
  flags.render_dir = "/r";
  flags.temp_dir = "/t";
  flags.model_dir = "/m";
  flags.ffmpeg = "ffmpeg";
  flags.ffprobe = "ffprobe";
  flags.options_text = "{}";
  flags.download_dir = "/d";
  return flags;
}

using Args = std::vector<std::string>;

TEST(ClipJobArguments, FixedOrderAndDefaults) {
  const Args common = {"--job-id",    "job_1", "--output-dir", "/r",     "--temp-dir", "/t",
                       "--model-dir", "/m",    "--ffmpeg",     "ffmpeg", "--ffprobe",  "ffprobe"};
  // Puts the fixed block between the source arguments and the tail. Comparing whole lists pins the
  // order as well as the content.
  auto expected = [&](Args head, Args tail) {
    Args all = std::move(head);
    all.insert(all.end(), common.begin(), common.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  ClipJobFlags flags = sample_flags();
  // With no options given, the count falls back to 5 and the duration to 60. The text after
  // --options-json comes from the flags: it stays {} below even when the options hold a count of
  // 3.
  EXPECT_EQ(clip_job_arguments(JobSource::from_url("https://v"), Json::object(), flags),
            expected({"--url", "https://v"}, {"--clip-count", "5", "--clip-duration", "60", "--options-json", "{}",
                                              "--download-output-dir", "/d"}));
  // A local source never gets a download folder.
  EXPECT_EQ(
      clip_job_arguments(JobSource::from_local_path("/v/a.mp4"), Json{{"clip_count", 3}}, flags),
      expected({"--input-path", "/v/a.mp4"}, {"--clip-count", "3", "--clip-duration", "60", "--options-json", "{}"}));
  // The switch for the AI configuration goes in front of the source; the rest of the list stays
  // the same.
  flags.send_ai_config = true;
  EXPECT_EQ(
      clip_job_arguments(JobSource::from_url("https://v"), Json::parse(R"({"clip_count":5.0})"), flags),
      expected({"--ai-config-stdin", "--url", "https://v"},
               {"--clip-count", "5", "--clip-duration", "60", "--options-json", "{}", "--download-output-dir", "/d"}));
}

TEST(ClipJobArguments, HighlightReelFlags) {
  ClipJobFlags flags = sample_flags();
  const Json options = {{"highlight_reel", true},     {"clip_count", 21},
                        {"highlight_shorts", true},   {"highlight_music", ""},
                        {"highlight_aspect", "9:16"}, {"highlight_selection", 3},
                        {"highlight_intro", "intro"}, {"highlight_background_music", "bg"}};
  const Args args = clip_job_arguments(JobSource::from_url("https://v"), options, flags);
  auto options_flag = std::ranges::find(args, "--options-json");
  ASSERT_NE(options_flag, args.end());
  // Counting back from --options-json: one step is the duration, two its flag, three the count.
  // The reel's 21 is passed on without being cut to 20.
  EXPECT_EQ(*(options_flag - 3), "21");
  // An empty text still counts; a number in a text flag does not; the aspect stays in the options.
  EXPECT_EQ(Args(options_flag + 2, args.end()),
            (Args{"--highlight-reel", "--highlight-inputs", "[]", "--highlight-shorts", "--highlight-music", "",
                  "--background-music", "bg", "--intro", "intro", "--download-output-dir", "/d"}));
  // Without the reel switch none of them.
  Json plain = options;
  plain.erase("highlight_reel");
  // Back within 1 to 20, the range that holds without a reel.
  plain["clip_count"] = 3;
  const Args plain_args = clip_job_arguments(JobSource::from_url("https://v"), plain, flags);
  // The intro text is still in the options, so this shows that it adds no flag by itself. The two
  // counts are summed because both must be zero.
  EXPECT_EQ(std::ranges::count(plain_args, "--highlight-reel") + std::ranges::count(plain_args, "--intro"), 0);
}

}  // namespace
}  // namespace tarvoni::processing
