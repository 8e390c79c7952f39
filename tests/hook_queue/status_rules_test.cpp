// Status moves, stage and progress rules, consistency checks, and the failure / retry rules.
#include <gtest/gtest.h>

#include "hook_queue/hook_status.hpp"
#include "hook_queue/retry_rules.hpp"

namespace tarvoni::hook_queue {
namespace {

using S = HookStatus;

// Pins down the rules for a single queue item through direct calls on HookQueueItem values, with
// the time passed in as a number. set_hook_status decides which moves are legal and which fields
// each target clears or sets. apply_stage_report turns a worker's stage and percentage into stage,
// overall progress and status, and check_hook_invariants names items whose fields contradict their
// status. The retry functions decide between another try and a final failure. Items start with
// updated_at 1, so a later stamp, or the lack of one, is visible.
HookQueueItem with_status(S status) {
  HookQueueItem item;
  item.status = status;
  item.updated_at = 1;
  return item;
}

TEST(HookStatusMoves, AllowedMovesAsATable) {
  // Both loops run over this list, giving 10 × 10 = 100 pairs. A status missing here would go
  // untested.
  const std::vector<S> all = {S::Detected, S::Queued,    S::Downloading, S::Analyzing, S::Cutting,
                              S::Captions, S::Rendering, S::Ready,       S::Failed,    S::Cancelled};
  auto allowed = [](S from, S to) {
    // A running item may move to any status, its own included, so the switch needs no running
    // cases. Its default stands for READY, which has no way out.
    if (is_running(from)) return true;
    switch (from) {
      case S::Detected:
        // DETECTED may be set again on itself; QUEUED may not.
        return to == S::Detected || to == S::Queued || to == S::Cancelled;
      case S::Queued:
        return to == S::Downloading || to == S::Failed || to == S::Cancelled;
      case S::Failed:
      case S::Cancelled:
        return to == S::Queued;
      default:
        return false;
    }
  };
  for (S from : all)
    for (S to : all) {
      HookQueueItem item = with_status(from);
      // A refused move must leave the item exactly as it was, updated_at included.
      const HookQueueItem before = item;
      auto moved = set_hook_status(item, to, 99);
      SCOPED_TRACE(std::string(hook_status_name(from)) + " -> " + std::string(hook_status_name(to)));
      EXPECT_EQ(moved.has_value(), allowed(from, to));
      if (moved) {
        EXPECT_EQ(item.updated_at, 99u);
      } else {
        EXPECT_EQ(moved.error(), "Transisi status tidak valid: " + std::string(hook_status_display_name(from)) +
                                     " -> " + std::string(hook_status_display_name(to)));
        EXPECT_EQ(item, before);
      }
    }
  HookQueueItem ready = with_status(S::Ready);
  // Written out by hand, so this text does not depend on the display-name function that builds the
  // expected strings above.
  EXPECT_EQ(set_hook_status(ready, S::Queued, 5).error(), "Transisi status tidak valid: Ready -> Queued");
}

TEST(HookStatusMoves, EffectsOfEachTarget) {
  HookQueueItem failed = with_status(S::Rendering);
  // Failing caps the progress at 99 but does not reset it: 99.5 becomes 99, and 40 below stays 40.
  failed.progress = 99.5;
  ASSERT_TRUE(set_hook_status(failed, S::Failed, 2));
  EXPECT_EQ(failed.progress, 99);
  EXPECT_EQ(failed.stage, "failed");

  HookQueueItem low = with_status(S::Rendering);
  low.progress = 40;
  low.not_before_ms = 7;
  ASSERT_TRUE(set_hook_status(low, S::Failed, 2));
  EXPECT_EQ(low.progress, 40);
  EXPECT_FALSE(low.not_before_ms);

  // Every field is filled first so that clearing it can be seen. Queueing drops what belonged to
  // the last run but keeps the three failure fields, the state retry_or_fail leaves behind when it
  // grants another try.
  HookQueueItem requeued = with_status(S::Failed);
  requeued.job_id = "j";
  requeued.message = "m";
  requeued.ai_review = Json::object();
  requeued.cancel_requested = true;
  requeued.error = "e";
  requeued.failed_stage = "saving";
  requeued.failed_at = 3;
  requeued.progress = 50;
  ASSERT_TRUE(set_hook_status(requeued, S::Queued, 4));
  EXPECT_EQ(requeued.stage, "queued");
  EXPECT_EQ(requeued.progress, 0);
  EXPECT_FALSE(requeued.job_id || requeued.message || requeued.ai_review || requeued.cancel_requested);
  EXPECT_TRUE(requeued.error && requeued.failed_stage && requeued.failed_at);

  // READY must wipe the failure fields as well, because a ready item with an error breaks the
  // invariants.
  HookQueueItem ready = with_status(S::Captions);
  ready.error = "e";
  ready.failed_at = 1;
  ready.failed_stage = "x";
  ready.not_before_ms = 1;
  ready.cancel_requested = true;
  ASSERT_TRUE(set_hook_status(ready, S::Ready, 4));
  EXPECT_EQ(ready.progress, 100);
  EXPECT_EQ(ready.stage, "completed");
  EXPECT_FALSE(ready.error || ready.failed_at || ready.failed_stage || ready.not_before_ms || ready.cancel_requested);

  HookQueueItem running = with_status(S::Queued);
  running.stage = "queued";
  running.progress = 0;
  ASSERT_TRUE(set_hook_status(running, S::Downloading, 4));
  // Moving to a running status leaves the stage alone; apply_stage_report is what moves it.
  EXPECT_EQ(running.stage, "queued");
  ASSERT_TRUE(set_hook_status(running, S::Detected, 5));  // a running item may go back to DETECTED
  EXPECT_EQ(running.stage, "queued");
}

TEST(HookStageReports, StageAdvanceAndProgressAsATable) {
  struct Case {
    std::string from_stage;
    double from_progress;
    std::string stage;
    Json progress;  // null: not a progress report
    std::string want_stage;
    double want_progress;
    S want_status;
    bool stage_changed, progress_changed;
  };
  // Each stage owns a slice of the overall bar. validating_url covers 0 to 10, so 30% gives 3.
  // downloading covers 10 to 20 after clamping to 0..100, so 250 gives 20 and -5 gives 10. saving
  // ends at 99, which leaves 100 to READY. A value that is no number still moves the stage but not
  // the progress. The rendering rows show that neither goes backwards: an earlier stage, a lower
  // result or an unknown stage changes nothing.
  const std::vector<Case> cases = {
      {"validating_url", 0, "transcribing", 50, "transcribing", 35, S::Analyzing, true, true},
      {"validating_url", 0, "saving", 100, "saving", 99, S::Rendering, true, true},
      {"validating_url", 0, "validating_url", 30, "validating_url", 3, S::Downloading, false, true},
      {"validating_url", 0, "downloading", 250, "downloading", 20, S::Downloading, true, true},
      {"validating_url", 0, "downloading", -5, "downloading", 10, S::Downloading, true, true},
      {"validating_url", 0, "downloading", "x", "downloading", 0, S::Downloading, true, false},
      {"rendering", 85, "cropping", 90, "rendering", 85, S::Rendering, false, false},
      {"rendering", 85, "rendering", 10, "rendering", 85, S::Rendering, false, false},
      {"rendering", 85, "mystery", 99, "rendering", 85, S::Rendering, false, false},
      {"validating_url", 0, "subtitling", nullptr, "subtitling", 0, S::Captions, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from_stage + " + " + c.stage + " " + c.progress.dump());
    HookQueueItem item = with_status(S::Downloading);
    if (c.from_stage == "rendering") item.status = S::Rendering;
    item.stage = c.from_stage;
    item.progress = c.from_progress;
    // A null pointer means the report carries no progress at all. The "x" row does pass a pointer,
    // so the function has to check the value's type itself.
    const Json* progress = c.progress.is_null() ? nullptr : &c.progress;
    const StageChange change = apply_stage_report(item, c.stage, progress, 9);
    EXPECT_EQ(item.stage, c.want_stage);
    EXPECT_DOUBLE_EQ(item.progress, c.want_progress);
    EXPECT_EQ(item.status, c.want_status);
    EXPECT_EQ(change.stage_changed, c.stage_changed);
    EXPECT_EQ(change.progress_changed, c.progress_changed);
  }
}

TEST(HookInvariants, BreachTextsFirstRuleOnly) {
  auto ready = with_status(S::Ready);
  ready.id = "r1";
  // Close to 100 is not enough for READY.
  ready.progress = 99.9;
  auto ready_error = with_status(S::Ready);
  ready_error.id = "r2";
  // An empty text still counts as an error, since the optional holds a value.
  ready_error.error = "";
  auto failed = with_status(S::Failed);
  failed.id = "f1";
  failed.error = "e";
  failed.failed_stage = "x";
  // Copied while failed_at is still unset, then completed, so this item passes the first FAILED
  // rule and reaches the one on progress.
  auto failed_full = failed;
  failed_full.id = "f2";
  failed_full.failed_at = 1;
  failed_full.progress = 100;
  auto queued = with_status(S::Queued);
  queued.id = "q1";
  queued.job_id = "j";
  auto fine = with_status(S::Rendering);
  fine.id = "ok";
  // One breach for each faulty item, in input order; the fine item adds nothing.
  const auto breaches = check_hook_invariants({ready, ready_error, failed, failed_full, queued, fine});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"r1", "READY harus 100%"},
      {"r2", "READY tidak boleh memiliki error aktif"},
      {"f1", "FAILED wajib memiliki error, failed_stage, dan failed_at"},
      {"f2", "FAILED tidak boleh 100%"},
      {"q1", "QUEUED tidak boleh memegang job_id"},
  };
  EXPECT_EQ(breaches, expected);
}

TEST(HookRetryRules, BackOffDelays) {
  // The delay is 5 seconds times 3 for each attempt after the first, so attempt 3 waits 5 × 3 × 3
  // = 45. It stops growing at 405, and 0 attempts count as 1.
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases = {{0, 5},   {1, 5},   {2, 15}, {3, 45},
                                                                      {4, 135}, {5, 405}, {9, 405}};
  for (auto [attempts, seconds] : cases) {
    HookQueueItem item = with_status(S::Rendering);
    item.attempts = attempts;
    // Raised so that 9 attempts still earn a retry; the default limit is 4.
    item.max_attempts = 20;
    EXPECT_EQ(retry_or_fail(item, "x", 1000), "JOB_QUEUED");
    EXPECT_EQ(item.not_before_ms, 1000 + seconds * 1000) << attempts;
    EXPECT_EQ(item.retry_count, 1u);
  }
}

TEST(HookRetryRules, TextsAndFinalFailure) {
  HookQueueItem item = with_status(S::Rendering);
  item.stage = "transcribing";
  item.attempts = 1;
  EXPECT_EQ(retry_or_fail(item, "Boom...", 10), "JOB_QUEUED");
  // Trailing dots are cut before the sentence gets its own, so "Boom..." does not end in four.
  EXPECT_EQ(item.error, "Percobaan 1/4 gagal: Boom. Mencoba ulang.");
  // The stage at the time of failure is kept here even though the item's own stage is already
  // "queued".
  EXPECT_EQ(item.failed_stage, "transcribing");
  EXPECT_EQ(item.failed_at, 10u);
  EXPECT_EQ(item.stage, "queued");

  HookQueueItem last = with_status(S::Rendering);
  // The fourth of four attempts is the last: the item fails, no waiting time is set and
  // retry_count stays at 2.
  last.attempts = 4;
  last.retry_count = 2;
  EXPECT_EQ(retry_or_fail(last, "no dot", 10), "JOB_FAILED");
  EXPECT_EQ(last.status, S::Failed);
  EXPECT_EQ(last.error, "Gagal setelah 4 percobaan: no dot");
  EXPECT_FALSE(last.not_before_ms);
  EXPECT_EQ(last.retry_count, 2u);

  HookQueueItem kept = with_status(S::Queued);
  kept.stage = "queued";
  // "queued" says nothing about where a run broke, so an earlier failed_stage wins over it. Only
  // an item without one falls back to "queued".
  kept.failed_stage = "saving";
  record_hook_failure(kept, "m", 3);
  EXPECT_EQ(kept.failed_stage, "saving");
  HookQueueItem fresh = with_status(S::Queued);
  fresh.stage = "queued";
  record_hook_failure(fresh, "m", 3);
  EXPECT_EQ(fresh.failed_stage, "queued");

  HookQueueItem no_clip = with_status(S::Rendering);
  no_clip.attempts = 1;
  // Final at once, even though only one of the four attempts is used.
  fail_without_clip(no_clip, 8);
  EXPECT_EQ(no_clip.status, S::Failed);
  EXPECT_EQ(no_clip.error, "Worker selesai tanpa menghasilkan klip.");
}

}  // namespace
}  // namespace tarvoni::hook_queue
