// The application core's commands, called by name through the program's dispatcher, against a
// temporary HOME.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/config_files.hpp"
#include "app/folders.hpp"
#include "app/local_file_grants.hpp"
#include "states/managed_states.hpp"
#include "commands/dispatcher.hpp"
#include "dispatch_helpers.hpp"
#include "support/temp_home.hpp"
#include "support/fake_app_handle.hpp"

namespace tarvoni::commands {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::read_text;

// The dispatcher is handed app and states, so both are declared before it. Members are destroyed
// in reverse order, which takes the dispatcher down while the two still exist. The temporary home
// comes first, so it is in place before the states are made.
class CoreCommandsTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  CommandDispatcher dispatcher{app, states};
};

TEST_F(CoreCommandsTest, TheEightCommandsAreThere) {
  for (const char* name :
       {"cleanup_cache", "get_ai_configuration", "get_output_directories", "read_configuration_file",
        "save_ai_configuration", "save_diagnostics_report", "show_system_notification", "write_configuration_file"})
    EXPECT_TRUE(dispatcher.has_command(name)) << name;
  // One letter too many is enough for a refusal; the name in the text is the one the caller sent.
  EXPECT_EQ(call(dispatcher, "start_jobs", Json::object()).error(), "Command start_jobs not found");
}

TEST_F(CoreCommandsTest, CleanupCacheDecodesItsRetentionAndAnswersANumber) {
  // Zero is a valid u64 and a fresh home has no stale folder, so the count comes back as the JSON
  // text 0.
  EXPECT_EQ(call(dispatcher, "cleanup_cache", Json{{"retentionDays", 0}}).value(), "0");
  // A negative whole number has the right type but lies outside u64, hence "invalid value"; 1.5
  // below has the wrong type, hence "invalid type".
  EXPECT_EQ(call(dispatcher, "cleanup_cache", Json{{"retentionDays", -1}}).error(),
            "invalid args `retentionDays` for command `cleanup_cache`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(
      call(dispatcher, "cleanup_cache", Json{{"retentionDays", 1.5}}).error(),
      "invalid args `retentionDays` for command `cleanup_cache`: invalid type: floating point `1.5`, expected u64");
  // Keys are matched exactly, so the snake_case spelling counts as a missing key.
  EXPECT_EQ(call(dispatcher, "cleanup_cache", Json{{"retention_days", 3}}).error(),
            "invalid args `retentionDays` for command `cleanup_cache`: command cleanup_cache missing required key "
            "retentionDays");

  // A stale folder in the cache is removed and counted.
  const fs::path stale = (home.local_app_data() / "com.obrelu.zedodavivir") / "cache" / "old-source";
  fs::create_directories(stale);
  std::ofstream(stale / "clip.mp4") << "x";
  // 24 * 40 hours is 40 days, ten days past the retention of 30 used below.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
  // Both times are set after the clip is written, since creating a file in a folder renews the
  // folder's own time.
  fs::last_write_time(stale / "clip.mp4", old);
  fs::last_write_time(stale, old);
  // The answer is 1 because the folder is counted as one entry, whatever it holds.
  EXPECT_EQ(call(dispatcher, "cleanup_cache", Json{{"retentionDays", 30}}).value(), "1");
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(CoreCommandsTest, AiConfigurationViewKeepsItsFieldOrderAndNeverTheKey) {
  // The answer is compared as raw text, so the order of the fields is part of the check. It is not
  // alphabetical, unlike the plain JSON objects read back elsewhere in these tests.
  EXPECT_EQ(call(dispatcher, "get_ai_configuration", Json::object()).value(),
            R"({"base_url":"","has_api_key":false,"audio":false,"text_with_timestamp":false})");

  // apiKey is left out here too, yet the refusal names textWithTimestamp: a missing key is
  // allowed, a missing flag is not.
  EXPECT_EQ(call(dispatcher, "save_ai_configuration", Json{{"baseUrl", "https://ai.example.com/v1"}, {"audio", true}})
                .error(),
            "invalid args `textWithTimestamp` for command `save_ai_configuration`: command save_ai_configuration "
            "missing required key textWithTimestamp");

  // Saving answers with the same view that get_ai_configuration gives, where the key shows up only
  // as has_api_key.
  auto saved = call(dispatcher, "save_ai_configuration",
                    Json{{"baseUrl", "https://ai.example.com/v1"},
                         {"apiKey", "sk-test-123456"},
                         {"audio", true},
                         {"textWithTimestamp", false}});
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved,
            R"({"base_url":"https://ai.example.com/v1","has_api_key":true,"audio":true,"text_with_timestamp":false})");
  EXPECT_EQ(saved->find("sk-test"), std::string::npos);
  // apiKey null: not given; the stored key stays.
  auto again = call(dispatcher, "save_ai_configuration",
                    Json{{"baseUrl", "https://ai.example.com/v1"},
                         {"apiKey", nullptr},
                         {"audio", false},
                         {"textWithTimestamp", true}});
  ASSERT_TRUE(again.has_value()) << again.error();
  // has_api_key is still true after the null, while audio and text_with_timestamp have both
  // flipped to the newly saved values.
  EXPECT_EQ(call(dispatcher, "get_ai_configuration", Json::object()).value(),
            R"({"base_url":"https://ai.example.com/v1","has_api_key":true,"audio":false,"text_with_timestamp":true})");
}

TEST_F(CoreCommandsTest, OutputDirectoriesAreCreatedAndAnsweredInFieldOrder) {
  auto answer = call(dispatcher, "get_output_directories", Json::object());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // fs::canonical throws for a path that does not exist, so calling it after the command also
  // checks that the command made the folders. It resolves links as well, in case the temporary
  // home is reached through one.
  const auto downloads = fs::canonical((home.videos() / "Zedodavivir") / "Downloads");
  // The render folder is the output root itself, and Downloads lies inside it.
  const auto render = fs::canonical((home.videos() / "Zedodavivir"));
  EXPECT_EQ(*answer, R"({"download_dir":")" + downloads.string() + R"(","render_dir":")" + render.string() + "\"}");
}

TEST_F(CoreCommandsTest, ConfigurationFilesRoundTripAndNullIsAValue) {
  const fs::path file = home.root() / "export" / "settings.json";
  // The path is in neither the data folder nor the output root, so this pick is what lets the
  // commands below accept it.
  app::note_dialog_file(file);  // as the save dialog answered it
  // A missing value is refused while the arguments are decoded, before the command can touch the
  // file, which the next check confirms.
  EXPECT_EQ(call(dispatcher, "write_configuration_file", Json{{"path", file.string()}}).error(),
            "invalid args `value` for command `write_configuration_file`: command write_configuration_file missing "
            "required key value");
  EXPECT_FALSE(fs::exists(file));

  // An explicit null counts as given, unlike the null apiKey above. The "null" compared here is
  // the command's empty answer; the file's content is checked next.
  EXPECT_EQ(call(dispatcher, "write_configuration_file", Json{{"path", file.string()}, {"value", nullptr}}).value(),
            "null");
  EXPECT_EQ(read_text(file), "null");
  EXPECT_EQ(call(dispatcher, "read_configuration_file", Json{{"path", file.string()}}).value(), "null");

  // The inner braces become an array because their first element is no string, while the outer
  // pairs start with strings and become an object. The keys go in as b, a and come back sorted as
  // a, b.
  const Json value = {{"b", 1}, {"a", {true, "Ünggah"}}};
  ASSERT_TRUE(call(dispatcher, "write_configuration_file", Json{{"path", file.string()}, {"value", value}}));
  EXPECT_EQ(call(dispatcher, "read_configuration_file", Json{{"path", file.string()}}).value(),
            R"({"a":[true,"Ünggah"],"b":1})");
  EXPECT_EQ(call(dispatcher, "read_configuration_file", Json{{"path", 5}}).error(),
            "invalid args `path` for command `read_configuration_file`: invalid type: integer `5`, expected a string");
}

// A page names the file: only one the user picked in a dialog, or one in the data folder or an
// output folder, and never through a link.
TEST_F(CoreCommandsTest, ConfigurationFilesStayWhereTheUserPutThem) {
  const fs::path data = *app::app_data_dir_path();
  const fs::path outputs = home.videos() / "Zedodavivir";
  const fs::path ssh_key = home.home() / ".ssh" / "id.json";
  // The target exists with known content before any link points at it, so a write that followed a
  // link would show up at the end.
  testing::write_text(ssh_key, "{\"secret\":1}");
  const fs::path chosen_link = home.root() / "chosen-link.json";
  fs::create_symlink(ssh_key, chosen_link);
  // The pick admits the link's own path, so the refusal expected for it comes from the link check
  // and carries a different text from the refusal of a place.
  app::note_dialog_file(chosen_link);
  const fs::path data_link = data / "link.json";
  fs::create_directories(data);
  // The same trap inside the data folder, a place that is admitted without a pick.
  fs::create_symlink(ssh_key, data_link);
  const std::string refused(app::kConfigurationPlaceRefused);
  // The rows cover four outcomes: places outside the admitted folders, links inside admitted
  // places, the approved-folders list, and two admitted files. The path with two ".." steps begins
  // with the output root as text but climbs out of it to .ssh, so comparing prefixes alone would
  // let it through.
  const struct {
    fs::path path;
    std::string read;   // the answer of reading it ("" = read)
    std::string write;  // the answer of writing {} to it ("" = written)
  } cases[] = {
      {ssh_key, refused, refused},
      {home.home() / ".ssh" / "new.json", refused, refused},
      {outputs / ".." / ".." / ".ssh" / "id.json", refused, refused},
      {"relative.json", refused, refused},
      {chosen_link, "refusing to follow a link", "refusing to follow a link"},
      {data_link, "refusing to follow a link", "refusing to follow a link"},
      {data / "approved-folders.json", refused, refused},
      {data / "exports" / "settings.json", "", ""},
      {outputs / "settings.json", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Writing comes before reading, so the admitted rows have a file to read. Those rows also name
    // folders that may not exist yet, which the write has to create.
    auto written =
        call(dispatcher, "write_configuration_file", Json{{"path", c.path.string()}, {"value", Json::object()}});
    // Success is turned into an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(written ? std::string() : written.error().message(), c.write);
    auto read = call(dispatcher, "read_configuration_file", Json{{"path", c.path.string()}});
    EXPECT_EQ(read ? std::string() : read.error().message(), c.read);
  }
  // The refused writes left the link target as it was and made no new file beside it.
  EXPECT_EQ(read_text(ssh_key), "{\"secret\":1}");
  EXPECT_FALSE(fs::exists(home.home() / ".ssh" / "new.json"));

  // A FIFO is not waited on.
  const fs::path fifo = outputs / "fifo.json";
  // mkfifo makes no parent folders; the output root exists by now because the last row of the
  // table wrote settings.json there. Opening a FIFO for reading normally blocks until a writer
  // appears, so an early answer matters here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(call(dispatcher, "read_configuration_file", Json{{"path", fifo.string()}}).error(), "not a regular file");
}

// A configuration file is never a result's record: a page writing metadata.json, or any file in
// or below a result folder, would have the editor open whatever source it names. Not even a pick
// in the save dialog makes such a place one.
TEST_F(CoreCommandsTest, ConfigurationFilesAreNeverResultRecords) {
  const fs::path outputs = home.videos() / "Zedodavivir";
  const fs::path result = outputs / "CPU_ONLY" / "uncategorized" / "Judul";
  const std::string record = R"({"source_cache": "/home/user/Videos/talk.mp4", "clips": []})";
  // The presence of metadata.json is what marks a folder as a result. The Desktop gets one too, so
  // the rule is also tried outside the output root.
  testing::write_text(result / "metadata.json", record);
  const fs::path desktop = home.home() / "Desktop";
  testing::write_text(desktop / "metadata.json", record);
  const fs::path data = *app::app_data_dir_path();
  const std::string refused(app::kConfigurationInResultRefused);
  // Refusal follows from the name metadata.json in any letter case, or from a result folder at or
  // above the file, as with versions/deeper two levels down. The path through ".." and back into
  // Judul must be resolved to be recognised. Lain sits beside Judul but has no metadata.json, so
  // settings.json is accepted there.
  const struct {
    fs::path path;
    bool picked;
    std::string write;  // "" = written
  } cases[] = {
      {result / "metadata.json", false, refused},
      {outputs / "x" / "metadata.json", false, refused},
      {outputs / "x" / "Metadata.JSON", false, refused},
      {data / "exports" / "metadata.json", false, refused},
      {result / "settings.json", false, refused},
      {result / "versions" / "deeper" / "settings.json", false, refused},
      {result / ".." / "Judul" / "sub" / "settings.json", false, refused},
      {desktop / "settings.json", true, refused},
      {home.home() / "Documents" / "metadata.json", true, refused},
      {outputs / "CPU_ONLY" / "uncategorized" / "Lain" / "settings.json", false, ""},
      {outputs / "settings.json", false, ""},
      {home.home() / "Documents" / "settings.json", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Desktop and Documents need a pick to be admitted at all. Documents/settings.json shows that
    // the pick works, so the refusals of the other picked rows come from the record rule.
    if (c.picked) app::note_dialog_file(c.path);
    auto written = call(dispatcher, "write_configuration_file",
                        Json{{"path", c.path.string()}, {"value", {{"source_cache", "/home/user/Hidden/video.txt"}}}});
    EXPECT_EQ(written ? std::string() : written.error().message(), c.write);
    // The result's own metadata.json was there before the refused write, so its existence says
    // nothing; its content is compared after the loop instead.
    if (c.path != result / "metadata.json") {
      // The other files must exist exactly when their write was accepted.
      EXPECT_EQ(fs::exists(c.path), c.write.empty());
    }
  }
  EXPECT_EQ(read_text(result / "metadata.json"), record);
  EXPECT_EQ(read_text(desktop / "metadata.json"), record);
}

// The list of approved folders is never a configuration file, even where an approval reaches it
// (a data folder kept inside the output root) or where the user was led to pick it in a save
// dialog: written by a page, it would approve whatever the page put in it.
TEST_F(CoreCommandsTest, TheListOfApprovedFoldersIsNeverAConfigurationFile) {
  const fs::path data_home = home.videos() / "Zedodavivir" / "data";
  // Both variables are set, so the data folder moves whichever of them the lookup reads. This has
  // to happen before app_data_dir_path is called.
  home.environment().set("XDG_DATA_HOME", data_home.string());
  home.environment().set("LOCALAPPDATA", data_home.string());
  const fs::path list = *app::app_data_dir_path() / "approved-folders.json";
  // Stops the test if the redirect did not take effect, since the list would then not lie inside
  // the output root.
  ASSERT_TRUE(list.string().starts_with(data_home.string()));
  testing::write_text(list, "{\"folders\": []}");
  // The list is now admitted twice over, by the output root and by a pick, so the refusal can only
  // come from a rule about the list itself.
  app::note_dialog_file(list);
  const std::string refused(app::kConfigurationPlaceRefused);
  auto written = call(dispatcher, "write_configuration_file",
                      Json{{"path", list.string()}, {"value", {{"folders", {home.home().string() + "/.ssh"}}}}});
  EXPECT_EQ(written ? std::string() : written.error().message(), refused);
  auto read = call(dispatcher, "read_configuration_file", Json{{"path", list.string()}});
  EXPECT_EQ(read ? std::string() : read.error().message(), refused);
  // Comparing the content shows that the refused write did not alter the list first.
  EXPECT_EQ(read_text(list), "{\"folders\": []}");
  // Its neighbours in the data folder stay reachable.
  EXPECT_TRUE(call(dispatcher, "write_configuration_file",
                   Json{{"path", (list.parent_path() / "settings.json").string()}, {"value", Json::object()}}));
}

TEST_F(CoreCommandsTest, DiagnosticsReportIsWrittenWithoutItsSecrets) {
  auto answer =
      call(dispatcher, "save_diagnostics_report", Json{{"report", {{"gpu", "ok"}, {"api_key", "sk-secret"}}}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // The answer is a JSON string with quotes and escapes, so it is parsed to get the bare path.
  const auto path = Json::parse(*answer).get<std::string>();
  const auto text = read_text(path);
  EXPECT_NE(text.find("\"gpu\""), std::string::npos);
  // The search is for the secret's value, so the key's name may still appear in the report.
  EXPECT_EQ(text.find("sk-secret"), std::string::npos);
  EXPECT_EQ(call(dispatcher, "save_diagnostics_report", Json::object()).error(),
            "invalid args `report` for command `save_diagnostics_report`: command save_diagnostics_report missing "
            "required key report");
}

TEST_F(CoreCommandsTest, NotificationTextsAreCheckedBeforeAnythingIsShown) {
  EXPECT_EQ(call(dispatcher, "show_system_notification", Json{{"title", "t"}}).error(),
            "invalid args `message` for command `show_system_notification`: command show_system_notification missing "
            "required key message");
  // The length check answers with its own text, with no "invalid args" prefix, because both
  // arguments decoded properly.
  EXPECT_EQ(
      call(dispatcher, "show_system_notification", Json{{"title", std::string(81, 'x')}, {"message", "m"}}).error(),
      "Teks notifikasi terlalu panjang.");
}

}  // namespace
}  // namespace tarvoni::commands
