// The start-up restore: first snapshot, concurrency and budget, upgrade of older files, repair
// of interrupted items, and an unreadable file copied aside.
#include "hook_queue_fixture.hpp"

namespace tarvoni::hook_queue::test {
namespace {

// Runs the start-up path against queue files written by hand. A test puts JSON text in place
// first, then calls load_hook_queue for the loaded data alone, or restore() for the whole start,
// which also publishes the host, sets the budget's capacity and sends the first snapshot. Loading
// clamps the concurrency and upgrades files below schema 2, while a restore also settles items
// that were running at shutdown and saves the result.
class RestoreTest : public HookQueueBench {
 protected:
  void write_queue(const std::string& text) { testing::write_text(queue_file(), text); }
};

TEST_F(RestoreTest, WithoutAFileTheFirstSnapshotHasSeqOne) {
  restore();
  const auto events = queue_events();
  ASSERT_GE(events.size(), 1u);
  const Json& first = events[0];
  EXPECT_EQ(first["type"], "snapshot");
  EXPECT_EQ(first["seq"], 1);
  // With no file the concurrency is 2, whereas a file that lacks the member gets 1.
  EXPECT_EQ(first["concurrency"], 2);
  EXPECT_EQ(first["paused"], false);
  EXPECT_EQ(first["has_settings"], false);
  EXPECT_EQ(first["items"], Json::array());
  EXPECT_EQ(app::budget_snapshot(*budget).capacity, 2u);
  EXPECT_EQ(hook_queue_host(*state), host);
  EXPECT_FALSE(fs::exists(queue_file()));  // nothing repaired, nothing saved
}

TEST_F(RestoreTest, ConcurrencyIsClampedAndTheBudgetFollows) {
  for (auto [text, want] :
       std::vector<std::pair<std::string, std::uint32_t>>{{R"({"schema_version":2})", 1},
                                                          {R"({"schema_version":2,"concurrency":0})", 1},
                                                          {R"({"schema_version":2,"concurrency":9})", 4},
                                                          {R"({"schema_version":2,"concurrency":3})", 3}}) {
    write_queue(text);
    EXPECT_EQ(load_hook_queue(*host).concurrency, want) << text;
  }
  // The last text of the loop, with concurrency 3, is still on disk.
  restore();
  EXPECT_EQ(app::budget_snapshot(*budget).capacity, 3u);
}

TEST_F(RestoreTest, OlderFilesAreUpgraded) {
  // No schema_version here, so the upgrade applies. "b" repeats the dedup_key of "a" and the third
  // item has an empty id; both are dropped, leaving "a" and "c" in file order.
  write_queue(R"({"items":[
    {"id":"a","dedup_key":"k","status":"FAILED","updated_at":77,"progress":100},
    {"id":"b","dedup_key":"k","status":"QUEUED"},
    {"id":"","dedup_key":"z"},
    {"id":"c","status":"READY","error":"old","attempts":3,"created_at":5}
  ]})");
  const QueueData data = load_hook_queue(*host);
  EXPECT_EQ(data.schema_version, 2u);
  ASSERT_EQ(data.items.size(), 2u);
  const HookQueueItem& failed = data.items[0];
  // A FAILED item must carry an error, a stage and a time, so gaps are filled: fixed texts for the
  // first two, updated_at (77) for the time. Progress 100 drops to 99 because only READY may show
  // 100.
  EXPECT_EQ(failed.error, "Gagal (alasan tidak tercatat pada versi lama).");
  EXPECT_EQ(failed.failed_stage, "unknown");
  EXPECT_EQ(failed.failed_at, 77u);
  EXPECT_EQ(failed.progress, 99);
  const HookQueueItem& ready = data.items[1];
  EXPECT_EQ(ready.id, "c");
  EXPECT_FALSE(ready.error);
  EXPECT_EQ(ready.progress, 100);
  // Retries are the attempts after the first: 3 - 1 = 2.
  EXPECT_EQ(ready.retry_count, 2u);
  EXPECT_EQ(ready.detected_at, 5u);
}

TEST_F(RestoreTest, InterruptedItemsComeBackQueuedOrCancelledAndAreSaved) {
  write_queue(R"({"schema_version":2,"concurrency":2,"items":[
    {"id":"r","status":"RENDERING","stage":"rendering","attempts":3,"progress":80,"job_id":"job_x"},
    {"id":"c","status":"RENDERING","stage":"rendering","attempts":3,"progress":80,"cancel_requested":true},
    {"id":"d","status":"DETECTED","stage":"detected"},
    {"id":"q","status":"QUEUED","attempts":1},
    {"id":"bad","status":"READY","progress":50}
  ]})");
  host->set_folder([this]() -> Result<fs::path> { return queue_dir(); });
  restore();
  const HookQueueItem r = item("r");
  EXPECT_EQ(r.status, HookStatus::Queued);
  // The interrupted run is not counted, so 3 attempts become 2. "q" was not running and keeps its
  // 1.
  EXPECT_EQ(r.attempts, 2u);
  EXPECT_EQ(r.progress, 0);
  EXPECT_EQ(r.stage, "queued");
  EXPECT_FALSE(r.job_id);
  EXPECT_EQ(r.error, "Dipulihkan setelah aplikasi dibuka kembali.");
  const HookQueueItem c = item("c");
  // A cancel request outlives the restart: the item ends as cancelled and keeps its 80%, where a
  // requeued one goes back to 0.
  EXPECT_EQ(c.status, HookStatus::Cancelled);
  EXPECT_EQ(c.attempts, 2u);
  EXPECT_EQ(c.stage, "cancelled");
  EXPECT_EQ(c.progress, 80);
  EXPECT_EQ(c.error, "Dibatalkan.");
  EXPECT_EQ(item("d").status, HookStatus::Queued);
  EXPECT_FALSE(item("d").error);
  EXPECT_EQ(item("q").attempts, 1u);
  EXPECT_EQ(item("bad").progress, 50);  // schema 2: not repaired, only logged on the save
  EXPECT_NE(log_text().find("invarian dilanggar pada item bad: READY harus 100%"), std::string::npos);
  // Read from disk again to show that the repair was saved and not just made in memory.
  auto file = parse_queue_data(testing::read_text(queue_file()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->items[0].status, HookStatus::Queued);
}

TEST_F(RestoreTest, AnUnreadableFileIsCopiedAsideAndTheQueueStartsEmpty) {
  write_queue("{");
  restore();
  const fs::path copy = queue_dir() / ("hook-queue.corrupt-" + std::to_string(clock_ms.load()) + ".json");
  EXPECT_EQ(testing::read_text(copy), "{");
  EXPECT_EQ(testing::read_text(queue_file()), "{");  // left in place until the next save
  EXPECT_NE(log_text().find("hook-queue.json tidak terbaca; disalin ke " + copy.string()), std::string::npos);
  EXPECT_TRUE(data().items.empty());
  // The same default as when no file exists.
  EXPECT_EQ(data().concurrency, 2u);
  // A later start copies it again under a new name.
  clock_ms += 1000;
  (void)load_hook_queue(*host);
  EXPECT_TRUE(fs::exists(queue_dir() / ("hook-queue.corrupt-" + std::to_string(clock_ms.load()) + ".json")));
}

}  // namespace
}  // namespace tarvoni::hook_queue::test
