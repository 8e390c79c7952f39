// CapCut draft export: the draft root from CapCut's settings, the draft name, the choice of a new
// folder, and the worker run with a fake CapCut installation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "processing/worker_run.hpp"
#include "tools/capcut_export.hpp"
#include "tools_fixture.hpp"
#include "support/slowness.hpp"

namespace tarvoni::tools::test {
namespace {

using namespace std::chrono_literals;

// Each row is one rule of the parser: doubled backslashes are reduced to single ones, blanks
// around the line and after the equals sign are dropped, and CRLF ends are accepted. A blank
// before the equals sign or a shorter key is no match. The first matching line wins, and a key
// without a value gives an empty string, which differs from having no key at all.
TEST(CapCutSettings, TheCustomDraftLine) {
  const struct {
    const char* text;
    std::optional<std::string> value;
  } cases[] = {
      {"currentCustomDraftPath=D:\\\\Drafts\n", "D:\\Drafts"},
      {"a=1\r\n  currentCustomDraftPath=  /home/u/Drafts  \r\nlast=2", "/home/u/Drafts"},
      {"currentCustomDraftPath = D:\\Drafts\n", std::nullopt},
      {"CustomDraftPath=D:\\Drafts\n", std::nullopt},
      {"currentCustomDraftPath=/first\ncurrentCustomDraftPath=/second\n", "/first"},
      {"currentCustomDraftPath=", ""},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(custom_draft_path(c.text), c.value) << c.text;
}

// Punctuation and runs of blanks become one blank, dropped at the start and end; underscores and
// dashes stay. With nothing left, the title is Clip. The cut to 60 comes last: 59 letters, a blank
// and "cd" become the 59 letters and the blank, so a cleaned title can end in a blank. Numbers are
// padded to two digits, as in 03, and longer ones keep their digits.
TEST(CapCutDraftName, CleanTitleAndNumber) {
  const struct {
    std::string title;
    std::string cleaned;
  } cases[] = {
      {"Lagu: Cinta / Part #2!", "Lagu Cinta Part 2"},
      {"?!.,:;", "Clip"},
      {"", "Clip"},
      {"Привет,  мир", "Привет мир"},
      {"مرحبا بالعالم", "مرحبا بالعالم"},
      {"snake_case-and-dash\tand tab", "snake_case-and-dash and tab"},
      {std::string(100, 'a'), std::string(60, 'a')},
      {std::string(59, 'b') + " cd", std::string(59, 'b') + " "},
      {"../../etc/passwd", "etc passwd"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_draft_title(c.title), c.cleaned) << c.title;
  EXPECT_EQ(capcut_draft_name("Podcast Lucu", 3), "Tarvoni Podcast Lucu 03");
  EXPECT_EQ(capcut_draft_name("Podcast Lucu", 12), "Tarvoni Podcast Lucu 12");
  EXPECT_EQ(capcut_draft_name("Podcast Lucu", 123), "Tarvoni Podcast Lucu 123");
}

// Lays out CapCut's settings, its default draft root and a result folder below the temporary home.
// The default draft root does not exist until a test creates it, so each test decides what the
// search can find.
class CapCutTest : public ToolsTest {
 protected:
  fs::path capcut() { return home.local_app_data() / "CapCut"; }
  fs::path default_root() { return capcut() / "User Data" / "Projects" / "com.lveditor.draft"; }
  void write_settings(const std::string& text) {
    testing::write_text(capcut() / "User Data" / "Config" / "globalSetting", text);
  }
  // A result folder in the default render folder (the output root).
  fs::path make_result(const std::string& metadata_text) {
    // The exporter accepts metadata only below the output root, so this path matters; the Failures
    // test covers a file elsewhere. The metadata file is returned, not its folder.
    const fs::path folder = home.videos() / "Zedodavivir" / "CPU_ONLY" / "uncategorized" / "Podcast Lucu";
    testing::write_text(folder / "clip-01.mp4", "video");
    testing::write_text(folder / "metadata.json", metadata_text);
    return folder / "metadata.json";
  }
};

// The steps build on one another. The default root must exist to be found; a custom folder from
// the settings takes its place; a custom folder that is gone, or a line with a blank before the
// equals sign, brings the default back.
TEST_F(CapCutTest, DraftRootFromTheSettingsElseTheDefault) {
  EXPECT_EQ(find_capcut_draft_root().error(), std::string(kCapCutDraftRootMissing));
  fs::create_directories(default_root());
  EXPECT_EQ(*find_capcut_draft_root(), default_root());
  const fs::path custom = home.dir().make_dir("Drafts");
  write_settings("x=1\ncurrentCustomDraftPath=" + custom.string() + "\n");
  EXPECT_EQ(*find_capcut_draft_root(), custom);
  write_settings("currentCustomDraftPath=" + (home.dir().path() / "gone").string() + "\n");
  EXPECT_EQ(*find_capcut_draft_root(), default_root());
  write_settings("currentCustomDraftPath = " + custom.string() + "\n");
  EXPECT_EQ(*find_capcut_draft_root(), default_root());
}

// The settings file is CapCut's, not ours: a FIFO in its place never holds up the synchronous
// commands (has_capcut_draft_folder among them), and one larger than any real settings file is
// not read. Both count as no settings.
TEST_F(CapCutTest, AFifoOrAHugeSettingsFileIsNotWaitedFor) {
  fs::create_directories(default_root());
  const fs::path custom = home.dir().make_dir("Drafts");
  const fs::path settings = capcut() / "User Data" / "Config" / "globalSetting";
  fs::create_directories(settings.parent_path());
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer opens it, so the search runs on its
  // own thread and the test can notice the wait.
  auto found = std::async(std::launch::async, [] { return find_capcut_draft_root(); });
  if (found.wait_for(testing::scaled(5s)) != std::future_status::ready) {
    ADD_FAILURE() << "the draft root waited on a FIFO";
    // A writer that opens and closes at once ends the blocked read.
    const int writer = ::open(settings.c_str(), O_WRONLY);
    if (writer >= 0) ::close(writer);
  }
  auto root = found.get();
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, default_root());

  // The FIFO has to go first: opening it for writing without a reader would block the test itself.
  fs::remove(settings);
  write_settings("currentCustomDraftPath=" + custom.string() + "\n");
  // Growing the file pads it with zero bytes and leaves the path line intact, so the size alone
  // decides: a file of exactly the limit is still read, one byte more is not.
  fs::resize_file(settings, kCapCutSettingsMaxBytes + 1);
  EXPECT_EQ(*find_capcut_draft_root(), default_root());
  fs::resize_file(settings, kCapCutSettingsMaxBytes);
  EXPECT_EQ(*find_capcut_draft_root(), custom);
}

TEST_F(CapCutTest, ANewFolderIsChosenAndAnExistingOneNeverHandedOver) {
  const fs::path root = home.dir().make_dir("drafts");
  auto first = claim_draft_folder(root, "Tarvoni X 04");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->folder(), root / "Tarvoni X 04");
  // Claimed by a running export but not written yet: the next export takes the next name.
  auto second = claim_draft_folder(root, "Tarvoni X 04");
  EXPECT_EQ(second->folder(), root / "Tarvoni X 04-2");
  fs::create_directories(root / "Tarvoni X 04-3");
  testing::write_text(root / "Tarvoni X 04-4", "a file counts too");
  // Names 04 and 04-2 are claimed, 04-3 is a folder and 04-4 a file, so the first free one is
  // 04-5.
  EXPECT_EQ(claim_draft_folder(root, "Tarvoni X 04")->folder(), root / "Tarvoni X 04-5");

  fs::create_directories(root / "Tarvoni Y 01");
  // The plain name and the suffixes 2 to 49 make 49 taken names, after which the search gives up
  // with an error instead of trying 50.
  for (int n = 2; n < 50; ++n) fs::create_directories(root / ("Tarvoni Y 01-" + std::to_string(n)));
  EXPECT_EQ(claim_draft_folder(root, "Tarvoni Y 01").error(), std::string(kCapCutDraftNamesTaken));
}

TEST_F(CapCutTest, ExportRunsTheWorkerAndStartsCapCut) {
  fs::create_directories(default_root());
  fs::create_directories(default_root() / "Tarvoni Podcast Lucu 05");
  testing::write_fake_program(capcut() / "Apps" / "CapCut", {}, programs.folder() / "capcut.calls");
  const fs::path metadata = make_result(R"({"title":"Podcast Lucu","clips":[]})");
  worker.scenario()
      .record_environment({"ZEDODAVIVIR_GPU_RUNTIME_DIR"})
      .stdout_json({{"success", true}, {"b", 1}, {"a", 2}});
  arm();

  auto answer = open_clip_in_capcut(app, metadata.string(), 5, std::nullopt);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"a":2,"b":1,"success":true})");
  EXPECT_EQ(worker_args(),
            (std::vector<std::string>{"--capcut-draft", fs::canonical(metadata).string(), "--clip-index", "5",
                                      "--capcut-draft-dir", (default_root() / "Tarvoni Podcast Lucu 05-2").string()}));
  EXPECT_EQ(worker.record()->environment["ZEDODAVIVIR_GPU_RUNTIME_DIR"], (data_dir() / "gpu" / "runtime").string());
  // CapCut runs on its own, so its call may be logged only after the export has answered; the log
  // is polled.
  EXPECT_TRUE(testing::eventually(
      [&] { return testing::read_fake_program_calls(programs.folder() / "capcut.calls").size() == 1; }));

  // Without CapCut the export still answers; an unreadable title becomes "Tarvoni".
  fs::remove(capcut() / "Apps" / "CapCut");
  testing::write_text(metadata, "not json");
  ASSERT_TRUE(open_clip_in_capcut(app, metadata.string(), 1, std::nullopt));
  EXPECT_EQ(worker_args().back(), (default_root() / "Tarvoni Tarvoni 01").string());
}

TEST_F(CapCutTest, Failures) {
  fs::create_directories(default_root());
  const fs::path metadata = make_result(R"({"title":"T"})");
  const fs::path outside = home.dir().path() / "elsewhere" / "metadata.json";
  testing::write_text(outside, "{}");
  const fs::path wrong_name = metadata.parent_path() / "highlights.json";
  testing::write_text(wrong_name, "{}");

  // A null script marks a request that must be refused before the worker starts; the others give
  // the worker's behaviour. expected holds the error text, which is compared with the dumped
  // answer should a call succeed.
  const struct {
    const char* name;
    std::string path;
    std::uint64_t clip;
    std::function<void(testing::FakeWorkerScenario&)> script;
    std::string expected;
  } cases[] = {
      {"clip 0", metadata.string(), 0, nullptr, "Nomor klip tidak valid."},
      {"missing", (metadata.parent_path() / "gone" / "metadata.json").string(), 1, nullptr,
       "Metadata clip tidak tersedia."},
      {"outside", outside.string(), 1, nullptr, "Metadata clip berada di luar folder hasil Tarvoni."},
      {"other file", wrong_name.string(), 1, nullptr, "Metadata clip berada di luar folder hasil Tarvoni."},
      {"silent failure", metadata.string(), 1, [](auto& s) { s.final_exit_code(1); }, "Export CapCut gagal."},
      {"failure", metadata.string(), 1, [](auto& s) { s.stderr_line("  Klip tidak ada. ").final_exit_code(1); },
       "Klip tidak ada."},
      {"log before JSON", metadata.string(), 1,
       [](auto& s) {
         s.stdout_line("writing").stdout_json({{"ok", 1}});
       },
       "CapCut exporter returned invalid data."},
      {"no output", metadata.string(), 1, [](auto&) {}, "CapCut exporter returned invalid data."},
  };
  for (const auto& c : cases) {
    // The record of the previous case could make worker_ran report a run that did not happen in
    // this one, and its scenario would carry over.
    fs::remove(worker.record_file());
    worker.scenario() = {};
    if (c.script) c.script(worker.scenario());
    arm();
    auto answer = open_clip_in_capcut(app, c.path, c.clip, std::nullopt);
    EXPECT_EQ(answer ? answer->dump() : answer.error().message(), c.expected) << c.name;
    if (!c.script) {
      EXPECT_FALSE(worker_ran()) << c.name;
    }
  }

  fs::remove_all(capcut());
  EXPECT_EQ(open_clip_in_capcut(app, metadata.string(), 1, std::nullopt).error(), std::string(kCapCutDraftRootMissing));
}

TEST_F(CapCutTest, AHangingExportEndsAtItsTimeLimitWithWhatItStarted) {
  fs::create_directories(default_root());
  const fs::path metadata = make_result(R"({"title":"T"})");
  const fs::path child_pid = home.dir().path() / "child.pid";
  // The worker starts a child whose process id ends up in the file, then sleeps 60 seconds, far
  // beyond the 3 second limit.
  worker.scenario().spawn_child(child_pid).sleep_ms(60000);
  arm();
  processing::OneShotLimitOverride limit(3s);
  const auto started = std::chrono::steady_clock::now();
  const auto answer = open_clip_in_capcut(app, metadata.string(), 1, std::nullopt);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Export CapCut gagal: ")) << answer.error();
  // At slowness 1 the bound of 20 seconds sits between the limit of 3 and the sleep of 60, so
  // waiting for the worker to finish by itself would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(20s));
  // What the run had started by then goes with it (a very slow start may not have got that far).
  if (fs::exists(child_pid)) {
    const int child = std::stoi(testing::read_text(child_pid));
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
  }
}

}  // namespace
}  // namespace tarvoni::tools::test
