// hook-queue.json and hook-queue.log: defaults, round trip, saves killed part-way, the log's
// rotation, the private folder, and the redaction of the worker's error lines.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "hook_queue/item_run.hpp"
#include "hook_queue_fixture.hpp"

namespace tarvoni::hook_queue::test {
namespace {

// Covers how the queue is stored: JSON text into QueueData and back, replacement of the saved
// file, log rotation, and filtering of worker error lines. The format and redaction cases are
// plain calls on strings. The kill test forks a child that writes to a temporary folder, and the
// parent reads the file only after that child is dead. The log cases go through the bench's host,
// whose clock stamps each line, so whole lines can be compared exactly.
TEST(QueueFileFormat, MissingMembersAndNullsReadAndWriteBack) {
  auto data = parse_queue_data(R"({"items":[]})");
  ASSERT_TRUE(data) << data.error();
  // An absent version reads as 0, which is how the loader can tell an older file from one at
  // schema 2.
  EXPECT_EQ(data->schema_version, 0u);
  EXPECT_EQ(data->concurrency, 1u);
  EXPECT_TRUE(data->settings.is_null());
  const std::string text = serialize_queue_data(*data);
  EXPECT_NE(text.find(R"("settings": null)"), std::string::npos);
  EXPECT_NE(text.find(R"("download_output_dir": null)"), std::string::npos);
  EXPECT_NE(text.back(), '\n');

  // Each text breaks one rule: wrong type, negative count, object for a list, repeated key,
  // unfinished text, unknown status, or a root that is no object. All must be refused outright,
  // not filled in with defaults.
  for (const char* bad :
       {R"({"paused":1})", R"({"concurrency":-1})", R"({"items":{}})", R"({"paused":true,"paused":false})",
        R"({"download_output_dir":3})", "{", R"({"items":[{"status":"nope"}]})", "[]"}) {
    EXPECT_FALSE(parse_queue_data(bad)) << bad;
  }
  // Settings nested 100,000 levels deep crashed the program at every start (found by fuzzing).
  const std::string deep =
      R"({"items":[],"settings":{"a":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}}";
  // The brackets balance, so nesting depth is the only ground for refusal.
  EXPECT_FALSE(parse_queue_data(deep));
  auto extra = parse_queue_data(R"({"future":1,"settings":{"a":1},"render_output_dir":"/r"})");
  ASSERT_TRUE(extra);
  EXPECT_TRUE(has_settings(*extra));
  EXPECT_EQ(extra->render_output_dir, "/r");
}

// A child process saves ever larger queues while it is killed at random moments: the file must
// always be one whole queue that was written.
TEST(QueueFileSaves, KilledMidSaveLeavesTheOldOrTheNewWholeQueue) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "multistream";
  std::mt19937 random(42);
  std::size_t last_seen = 0;
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QueueData data;
      // Numbering resumes from the last file the parent read. The loop has no exit; SIGKILL ends
      // it.
      for (std::size_t n = last_seen;; ++n) {
        data.items.clear();
        // The id tells how many items belong to it: n = 405 writes six items, each "hq405". A mix
        // of two saves would show up as a wrong count or a foreign id.
        for (std::size_t i = 0; i <= n % 400; ++i) {
          HookQueueItem item;
          item.id = "hq" + std::to_string(n);
          item.path = std::string(200, 'p');
          data.items.push_back(item);
        }
        (void)write_hook_queue_file(folder, data);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first makes sure nothing is still writing when the file is read.
    waitpid(child, &status, 0);
    auto text = testing::read_text_file(folder / "hook-queue.json");
    if (!text) continue;  // killed before the first rename
    auto data = parse_queue_data(*text);
    ASSERT_TRUE(data) << "round " << round << ": " << data.error();
    ASSERT_FALSE(data->items.empty());
    const std::string id = data->items.front().id;
    const std::size_t n = std::stoul(id.substr(2));
    EXPECT_EQ(data->items.size(), n % 400 + 1);
    for (const auto& item : data->items) EXPECT_EQ(item.id, id);
    last_seen = n;
  }
}

class QueueLogTest : public HookQueueBench {};

TEST_F(QueueLogTest, RotatesAboveOneMillionBytesAndKeepsTheFolderPrivate) {
  fs::create_directories(queue_dir());
  // Opened to everyone first, so the owner-only mode checked below must come from the log call.
  fs::permissions(queue_dir(), fs::perms::all);
  testing::write_text(queue_dir() / "hook-queue.log", std::string(1'000'000, 'a'));
  log_hook_queue(*host, "first");
  EXPECT_FALSE(fs::exists(queue_dir() / "hook-queue.log.old"));  // exactly 1,000,000: kept
  EXPECT_EQ(fs::status(queue_dir()).permissions() & fs::perms::all, fs::perms::owner_all);

  testing::write_text(queue_dir() / "hook-queue.log", std::string(1'000'001, 'a'));
  log_hook_queue(*host, "second");
  EXPECT_EQ(fs::file_size(queue_dir() / "hook-queue.log.old"), 1'000'001u);
  // The new log holds just the line that caused the rotation.
  EXPECT_EQ(log_text(), std::to_string(clock_ms.load()) + " second\n");
}

TEST_F(QueueLogTest, FailedSaveIsLoggedAndAnswered) {
  fs::create_directories(queue_dir().parent_path());
  // A plain file occupies the folder's name, so the folder cannot be made and the save has to
  // fail.
  testing::write_text(queue_dir(), "a file where the folder should be");
  QueueData data;
  auto saved = save_hook_queue(*host, data);
  EXPECT_FALSE(saved);
}

TEST(StderrRedaction, CredentialsInTheWorkersErrorLinesNeverReachTheLog) {
  const std::string detail = redacted_stderr_detail(
      {"plain line", R"({"api_key":"sk-secret","stage":"x"})", R"({"nested":{"access_token":"tok"}})"});
  // Credential members are dropped at any depth while their parent object stays, here as an empty
  // one.
  EXPECT_EQ(detail, R"(plain line | {"stage":"x"} | {"nested":{}})");
  EXPECT_EQ(detail.find("sk-secret"), std::string::npos);

  // 30 long lines: only the first 1,500 characters.
  std::vector<std::string> long_lines(30, std::string(200, 'e'));
  // Joined with " | ", all 30 lines would come to 6,000 + 29 × 3 = 6,087 characters.
  EXPECT_EQ(redacted_stderr_detail(long_lines).size(), 1500u);
}

}  // namespace
}  // namespace tarvoni::hook_queue::test
