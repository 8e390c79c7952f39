/*
 * WorkerRequest is the host's side of the worker's command line and parse_worker_request the
 * worker's side; both follow the modes and flags that worker_modes declares. The tests send
 * requests through both, check the exact argument order, and compare how each side refuses bad
 * input. The host's mistakes throw std::logic_error, while the worker returns an error text.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "contract/worker_request.hpp"

namespace tarvoni::contract {
namespace {

TEST(WorkerRequest, EveryModeGoesThroughTheCommandLineAndBack) {
  // Every declared flag of every mode, as the host would write it, reads back the same.
  for (const ModeSpec& mode : worker_modes()) {
    // A mode declared as a switch takes no value and has to be built with none; giving it one
    // would throw.
    const std::optional<std::string> mode_value =
        mode.value == FlagType::Switch ? std::nullopt : std::optional<std::string>("mode value");
    WorkerRequest sent(mode.flag, mode_value);
    for (const FlagSpec& flag : mode.flags) {
      if (flag.type == FlagType::Switch)
        sent.set_switch(flag.name);
      else
        sent.set(flag.name, std::string(flag.name) + " value");
    }
    // Set for each mode, though the loop above only sets the mode's own flags, to show that it is
    // accepted everywhere.
    sent.set("--ffmpeg", "/bin/ffmpeg");
    auto read = parse_worker_request(sent.to_argv());
    ASSERT_TRUE(read) << mode.flag << ": " << read.error();
    EXPECT_EQ(read->mode().flag, mode.flag);
    EXPECT_EQ(read->mode_value(), mode_value) << mode.flag;
    // Comparing the rewritten arguments also catches a changed order, which the single lookups
    // below would not notice.
    EXPECT_EQ(read->to_argv(), sent.to_argv()) << mode.flag;
    for (const FlagSpec& flag : mode.flags) {
      if (flag.type == FlagType::Switch)
        EXPECT_TRUE(read->has(flag.name)) << flag.name;
      else
        EXPECT_EQ(read->value(flag.name), std::string(flag.name) + " value") << flag.name;
    }
  }
}

TEST(WorkerRequest, WritesTheModeFirstAndTheFlagsInTheirOrder) {
  WorkerRequest request("--clip-edit-context", "/r/metadata.json");
  // Setting a switch to false adds nothing and does not take back the earlier true, so
  // --skip-edit-assets appears once in the result.
  request.set("--clip-index", "2").set_switch("--skip-edit-assets").set_switch("--skip-edit-assets", false);
  // set_if with no value leaves the flag out; only the plain set that follows puts it in the
  // arguments.
  request.set_if("--edit-cache-root", std::nullopt).set("--edit-cache-root", "/cache");
  EXPECT_EQ(request.to_argv(), (std::vector<std::string>{"--clip-edit-context", "/r/metadata.json", "--clip-index", "2",
                                                         "--skip-edit-assets", "--edit-cache-root", "/cache"}));
  // The empty mode name writes no argument of its own, so the flags come first.
  EXPECT_EQ(WorkerRequest("").set_switch("--ai-config-stdin").set("--url", "https://x.test/").to_argv(),
            (std::vector<std::string>{"--ai-config-stdin", "--url", "https://x.test/"}));
}

// Each line breaks one declaration: an unknown mode, a mode value missing or unwanted, a flag of
// another mode, a value for a switch, and a switch made of a flag that needs a value.
TEST(WorkerRequest, TheHostCannotSendWhatTheWorkerDoesNotDeclare) {
  EXPECT_THROW(WorkerRequest("--no-such-mode"), std::logic_error);
  EXPECT_THROW(WorkerRequest("--adjust-timing"), std::logic_error);   // its value is missing
  EXPECT_THROW(WorkerRequest("--gpu-tools", "x"), std::logic_error);  // it takes none
  EXPECT_THROW(WorkerRequest("--gpu-tools").set("--clip-index", "1"), std::logic_error);
  EXPECT_THROW(WorkerRequest("").set("--ai-config-stdin", "1"), std::logic_error);
  EXPECT_THROW(WorkerRequest("").set_switch("--url"), std::logic_error);
}

TEST(WorkerRequest, TheWorkerRefusesWhatItCannotRead) {
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  // Each bad command line has its own exact message. Two modes are refused together, even though
  // the second is followed by a value it could take.
  const std::vector<Case> cases = {
      {{"--job-id"}, "Missing value for --job-id."},
      {{"--input-path", "/v.mp4", "--bogus"}, "Unknown argument: --bogus"},
      {{"/v.mp4"}, "Unknown argument: /v.mp4"},
      // A flag of another mode is no flag of this one.
      {{"--gpu-tools", "--clip-index", "1"}, "Unknown argument: --clip-index"},
      {{"--adjust-timing"}, "Missing value for --adjust-timing."},
      // The mode flag read only as another flag's value leaves the mode without its own.
      {{"--merge-name", "--merge-clips"}, "Missing value for --merge-clips."},
      {{"--probe-source-quality", "--resolve-playlist", "https://x.test/"},
       "Only one worker mode may be given (--probe-source-quality and --resolve-playlist)."},
  };
  for (const auto& c : cases) {
    auto read = parse_worker_request(c.argv);
    ASSERT_FALSE(read) << c.message;
    EXPECT_EQ(read.error(), c.message);
  }
}

// The number is only converted when asked for: "--end x" parses without complaint and fails at
// number. required likewise reports an absent flag when it is read, not during parsing.
TEST(WorkerRequest, ReadsRequiredValuesAndNumbers) {
  auto read = parse_worker_request({"--adjust-timing", "/m.json", "--start", "1.5", "--end", "x"});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read->required("--adjust-timing"), "/m.json");
  EXPECT_EQ(*read->number("--start"), 1.5);
  EXPECT_EQ(read->number("--end").error(), "Nilai --end bukan angka: x");
  EXPECT_EQ(read->required("--clip-index").error(), "Argumen --clip-index wajib diisi.");
}

TEST(WorkerModes, EachModeAndEachFlagIsDeclaredOnce) {
  std::set<std::string_view> modes;
  for (const ModeSpec& mode : worker_modes()) {
    EXPECT_TRUE(modes.insert(mode.flag).second) << mode.flag;
    std::set<std::string_view> flags;
    for (const FlagSpec& flag : mode.flags) {
      EXPECT_TRUE(flags.insert(flag.name).second) << mode.flag << " " << flag.name;
      EXPECT_TRUE(flag.name.starts_with("--")) << flag.name;
      // A flag that is also a mode name would make the command line ambiguous.
      EXPECT_EQ(find_mode(flag.name), nullptr) << flag.name << " is also a mode";
      // The comparison works both ways: an ignored flag needs a note, and a flag in use may not
      // have one.
      EXPECT_EQ(flag.use == FlagUse::Ignored, !flag.note.empty()) << flag.name << ": an ignored flag says why";
    }
    // Common flags stay out of each mode's own list, or the same name would be declared twice for
    // that mode.
    for (const FlagSpec& common : common_flags()) EXPECT_FALSE(flags.contains(common.name)) << common.name;
  }
  EXPECT_EQ(clip_job_mode().flag, "");
}

}  // namespace
}  // namespace tarvoni::contract
