// The dispatcher's tick, driven by hand: concurrency under the shared budget, pause, stale
// runs, vanished candidate files, the budget view, and candidate-file retention.
#include "hook_queue/dispatcher.hpp"

#include "hook_queue_fixture.hpp"

namespace tarvoni::hook_queue::test {
namespace {

// Runs the dispatcher's tick by hand, one pass per call, on items put straight into the queue, and
// checks which of them start, wait, fail or go back to the queue. Time comes from clock_ms, which
// stands still unless a test moves it, so ages and due times are exact to the millisecond. The
// scripted worker keeps a started item running while the test counts. The retention tests at the
// end call the clean-up directly, without a tick.
class DispatcherTest : public HookQueueBench {
 protected:
  void SetUp() override {
    HookQueueBench::SetUp();
    // Started items run a worker that waits until its input closes.
    arm_script([](testing::FakeWorkerScenario& s) { s.wait_line_or_exit_at_eof(0); });
    publish_host();
  }
  void tick() { dispatcher_tick(host, state, memory); }
  // A file in the candidates folder last modified `age_seconds` before the injected clock's now.
  fs::path candidate_file(const std::string& name, std::int64_t age_seconds) {
    const fs::path path = queue_dir() / "candidates" / name;
    // Written before its time is set, since writing would set the modification time to the real
    // now.
    testing::write_text(path, "x");
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(clock_ms.load())) -
                      std::chrono::seconds(age_seconds);
    // File times use their own clock, so the system_clock time has to be converted first.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
    return path;
  }
  std::size_t count(HookStatus status) {
    std::size_t n = 0;
    for (const auto& it : data().items) n += it.status == status ? 1 : 0;
    return n;
  }
  void queue_items(int n, std::uint32_t concurrency) {
    std::vector<HookQueueItem> items;
    for (int i = 0; i < n; ++i)
      items.push_back(
          make_item("i" + std::to_string(i), HookStatus::Queued, candidate("c" + std::to_string(i) + ".mkv")));
    put_items(items);
    // Set directly, past the command that clamps it, so values such as 0 and 9 reach the
    // dispatcher. The budget's capacity stays as it was.
    state->queue.lock_even_if_broken()->concurrency = concurrency;
  }
  // Shared by the ticks of one test and new for the next, as GoogleTest builds a fresh fixture
  // object for each.
  DispatcherMemory memory;
};

TEST_F(DispatcherTest, ABudgetSharedWithADashboardJobLimitsTheStarts) {
  queue_items(3, 4);
  // Concurrency 4 would let all three items start, so the single start below is the budget's
  // doing. The slot is held by this local and stays taken during the tick.
  auto dashboard = app::acquire_processing_slot(budget, app::SlotKind::Dashboard, "dashboard-job");
  ASSERT_TRUE(dashboard);
  tick();
  EXPECT_EQ(count(HookStatus::Downloading), 1u);  // capacity 2, one slot held by the dashboard job
  EXPECT_EQ(app::budget_snapshot(*budget).multistream, 1u);
  const HookQueueItem started = item("i0");
  EXPECT_EQ(started.stage, "validating_url");
  EXPECT_EQ(started.attempts, 1u);
  EXPECT_EQ(job_event_names("i0"), (std::vector<std::string>{"JOB_STARTED"}));
  // The budget view reached the interface.
  const Json control = queue_events().back();
  EXPECT_EQ(control["type"], "control");
  EXPECT_EQ(control["budget"]["dashboard"], 1);
}

TEST_F(DispatcherTest, ConcurrencyZeroCountsAsOne) {
  // Zero does not stop the queue; pausing is a separate flag. The budget has room for two, so the
  // single start comes from the concurrency.
  queue_items(3, 0);
  tick();
  EXPECT_EQ(count(HookStatus::Downloading), 1u);
}

TEST_F(DispatcherTest, ConcurrencyNineCountsAsFourWithinTheBudget) {
  // At the usual capacity of 2 the budget would end the tick after two starts. With 4, four of the
  // six items start and two stay queued.
  app::set_budget_capacity(*budget, 4);
  queue_items(6, 9);
  tick();
  EXPECT_EQ(count(HookStatus::Downloading), 4u);
}

TEST_F(DispatcherTest, APendingManualReservationKeepsHookItemsWaiting) {
  queue_items(1, 2);
  auto first = app::acquire_processing_slot(budget, app::SlotKind::Dashboard, "a");
  auto second = app::acquire_processing_slot(budget, app::SlotKind::Party, "b");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(app::acquire_processing_slot(budget, app::SlotKind::Dashboard, "c"));  // reserves the next slot
  // Frees one of the two slots. The hook item would fit in it, but the refused request "c" has it
  // reserved, so the item keeps waiting.
  first->release();
  tick();
  EXPECT_EQ(count(HookStatus::Queued), 1u);
}

TEST_F(DispatcherTest, WhilePausedNothingStartsButStaleRunsAndTheBudgetAreHandled) {
  auto running = make_item("stale", HookStatus::Rendering, "/x.mkv");
  // The limit is 60 seconds without an update: exactly 60,000 ms counts as stale, 59,999 ms does
  // not.
  running.updated_at = clock_ms - 60'000;
  running.job_id = "job_old";
  running.attempts = 1;
  auto fresh = make_item("fresh", HookStatus::Rendering, "/y.mkv");
  fresh.updated_at = clock_ms - 59'999;
  put_items({running, fresh, make_item("q", HookStatus::Queued, candidate())});
  state->queue.lock_even_if_broken()->paused = true;
  tick();
  EXPECT_EQ(item("q").status, HookStatus::Queued);
  const HookQueueItem stale = item("stale");
  EXPECT_EQ(stale.status, HookStatus::Queued);
  EXPECT_FALSE(stale.job_id);
  // The lost run counts as attempt 1 of 4, so the item is queued again with a wait of 5 seconds,
  // and its old job id is dropped.
  EXPECT_EQ(stale.error, "Percobaan 1/4 gagal: Pemrosesan highlight terhenti tanpa laporan. Mencoba ulang.");
  EXPECT_EQ(stale.not_before_ms, clock_ms + 5000);
  EXPECT_EQ(item("fresh").status, HookStatus::Rendering);
  EXPECT_EQ(queue_events().back()["type"], "control");  // the first tick always sends one
  const std::size_t events = queue_events().size();
  tick();
  EXPECT_EQ(queue_events().size(), events);  // nothing changed: nothing sent
}

// A cancel request wins over the retry that a stale run would otherwise get.
TEST_F(DispatcherTest, AStaleRunWithACancelRequestEndsCancelled) {
  auto running = make_item("stale", HookStatus::Captions, "/x.mkv");
  running.cancel_requested = true;
  put_items({running});
  clock_ms += 60'000;
  tick();
  EXPECT_EQ(item("stale").status, HookStatus::Cancelled);
  EXPECT_EQ(item("stale").error, "Dibatalkan.");
}

TEST_F(DispatcherTest, ADueItemWhoseFileIsGoneFailsWithoutUsingASlot) {
  auto gone = make_item("gone", HookStatus::Queued, (home.root() / "nothing.mkv").string());
  // A missing file is final: the item fails with attempts still at 2 of 4, and no retry is
  // planned.
  gone.attempts = 2;
  auto later = make_item("later", HookStatus::Queued, candidate());
  later.not_before_ms = clock_ms + 1;
  put_items({gone, later});
  tick();
  const HookQueueItem failed = item("gone");
  EXPECT_EQ(failed.status, HookStatus::Failed);
  EXPECT_EQ(failed.error, "File kandidat highlight tidak ditemukan lagi (sudah dibersihkan atau dipindahkan).");
  EXPECT_EQ(failed.attempts, 2u);
  EXPECT_EQ(item("later").status, HookStatus::Queued);  // not due yet
  EXPECT_EQ(app::budget_snapshot(*budget).active, 0u);
}

TEST_F(DispatcherTest, TheWalkStopsAtTheFirstQueuedItemOnceAllowedIsReached) {
  auto not_due = make_item("not_due", HookStatus::Queued, candidate("a.mkv"));
  not_due.not_before_ms = clock_ms + 10;
  put_items({make_item("due", HookStatus::Queued, candidate("b.mkv")), not_due,
             make_item("due2", HookStatus::Queued, candidate("c.mkv"))});
  // The one allowed start goes to "due". "due2" is due and has its file, but must wait, although
  // the budget of 2 still has a free slot.
  state->queue.lock_even_if_broken()->concurrency = 1;
  tick();
  EXPECT_EQ(item("due").status, HookStatus::Downloading);
  EXPECT_EQ(item("due2").status, HookStatus::Queued);
}

TEST_F(DispatcherTest, RetentionDeletesOldUnreferencedCandidates) {
  const fs::path folder = queue_dir() / "candidates";
  auto file = [&](const std::string& name, std::int64_t age_seconds) { return candidate_file(name, age_seconds); };
  // Eight days, 691,200 seconds, which is past the seven-day limit of 604,800.
  const std::int64_t old = 8 * 24 * 3600;
  // The ending is matched by case, so A.MKV stays while a.mkv goes; a .txt file is cleaned up like
  // a video.
  const fs::path a_mkv = file("a.mkv", old), a_txt = file("a.txt", old), upper = file("A.MKV", old);
  const fs::path by_failed = file("failed.mkv", old), by_cancelled = file("cancelled.mkv", old);
  // One second either side of the rule: 604,799 is still young, and an age equal to the limit is
  // already old.
  const fs::path young = file("young.mkv", 604'799), just_old = file("old.mkv", 604'800);
  fs::create_directories(folder / "sub.mkv");
  // A failed item protects its file, a cancelled one does not. The four deleted are a.mkv, a.txt,
  // cancelled.mkv and old.mkv.
  put_items({make_item("f", HookStatus::Failed, by_failed.string()),
             make_item("c", HookStatus::Cancelled, by_cancelled.string())});
  EXPECT_EQ(run_candidate_retention(*host, *state), 4u);
  EXPECT_FALSE(fs::exists(a_mkv) || fs::exists(a_txt) || fs::exists(by_cancelled) || fs::exists(just_old));
  EXPECT_TRUE(fs::exists(upper) && fs::exists(by_failed) && fs::exists(young) && fs::exists(folder / "sub.mkv"));
  EXPECT_NE(log_text().find("retensi: 4 kandidat tak terreferensi dihapus"), std::string::npos);
}

// Earlier versions of the manager wrote their candidates as .mp4: those are cleaned up by the
// same rules.
TEST_F(DispatcherTest, RetentionAlsoRemovesTheCandidatesOfEarlierVersions) {
  const std::int64_t old = 8 * 24 * 3600;
  const fs::path left = candidate_file("stream-1.mp4", old), kept = candidate_file("stream-2.mp4", old),
                 young = candidate_file("stream-3.mp4", 60);
  // A finished item protects its file too, so of the two old files only the unreferenced one goes.
  put_items({make_item("r", HookStatus::Ready, kept.string())});
  EXPECT_EQ(run_candidate_retention(*host, *state), 1u);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(kept) && fs::exists(young));
}

}  // namespace
}  // namespace tarvoni::hook_queue::test
