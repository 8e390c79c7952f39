// The apply step: the idle check, the staging folder and manifest checks, the helper handoff
// (ready in time, or cancelled after the wait) and the budget held from the last idle check on.
#include <gtest/gtest.h>

#include "app/processing_budget.hpp"
#include "core/hashing.hpp"
#include "multistream/multistream_state.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_state.hpp"
#include "support/temp_home.hpp"
#include "tools/gpu_task_state.hpp"
#include "updates/component_download.hpp"
#include "updates/update_apply.hpp"
#include "updates/update_helper_script.hpp"

namespace tarvoni::updates {
namespace {

namespace fs = std::filesystem;

// Runs the update's apply step on a staging folder built by hand, with hooks in place of a real
// helper process and program exit. The idle test arranges one busy or broken state in a Work and
// compares the message. ApplyFixture writes a payload, a manifest and a release that agree; a test
// may then disturb one of them, calls apply_error, and learns from started, exited and the files
// in staging how far the step got.
struct Work {
  processing::WorkerState worker;
  tools::GpuTaskState gpu;
  processing::ProcessingState processing;
  multistream::MultiStreamState multistream;
  std::shared_ptr<app::ProcessingBudget> budget = std::make_shared<app::ProcessingBudget>();
  WorkStates states() { return {worker, gpu, processing, multistream, budget}; }
};

std::string idle_error(Work& work) {
  auto idle = ensure_update_idle(work.states());
  return idle ? "" : idle.error();
}

TEST(UpdateIdle, AnyRunningWorkOrBrokenStateRefusesTheApply) {
  const std::string busy(kUpdateBusyMessage);
  struct Case {
    std::string_view name;
    std::function<void(Work&)> arrange;
    std::string expected;
  };
  // A state whose lock is broken cannot tell whether work is running, so it refuses the apply too,
  // with its own message and not the busy one.
  const std::vector<Case> cases = {
      {"idle", [](Work&) {}, ""},
      {"gpu installation", [](Work& w) { w.gpu.installation.lock().value()->emplace(); }, busy},
      {"worker process", [](Work& w) { (*w.processing.registry->lock().value())["render"] = 1; }, busy},
      {"active stream", [](Work& w) { w.multistream.active_streams.lock().value()->insert("s1"); }, busy},
      {"pending operation", [](Work& w) { w.multistream.busy_operations.lock().value()->insert("merge"); }, busy},
      {"worker lock broken", [](Work& w) { w.worker.job.mark_broken(); }, "Worker state unavailable."},
      {"gpu lock broken", [](Work& w) { w.gpu.installation.mark_broken(); }, "GPU task state unavailable."},
      {"registry broken", [](Work& w) { w.processing.registry->mark_broken(); }, "Processing registry unavailable."},
      {"multistream broken", [](Work& w) { w.multistream.active_streams.mark_broken(); },
       "Multi-Stream state unavailable."},
  };
  for (const Case& c : cases) {
    // A new Work for each row, since a broken lock or an inserted job would carry over into the
    // next one.
    Work work;
    c.arrange(work);
    EXPECT_EQ(idle_error(work), c.expected) << c.name;
  }
}

struct ApplyFixture : ::testing::Test {
  testing::TempDir dir{"tarvoni-apply"};
  Work work;
  // Stands for the release remembered from the check. It is separate from the staged manifest, so
  // a test can change one without the other.
  VerifiedRelease release;
  std::vector<std::vector<std::string>> started;
  // Set by the exit_program hook, which lets a test see that the program would have ended while
  // the test process goes on.
  bool exited = false;
  fs::path staging;

  UpdateEnvironment environment() const {
    return {.trust = {.host = "127.0.0.1", .public_key_b64 = "unused"},
            .running_version = "2.0.3",
            .install_root = dir.path() / "install",
            .data_dir = dir.path() / "data"};
  }
  // A finished download of 2.1.0 with one component.
  void SetUp() override {
    // Checksum, size, payload and manifest all derive from these bytes, so the staging folder is
    // valid until a test alters something.
    const std::string bytes = "program 2.1.0";
    release = {.version = "2.1.0",
               .files = {{.path = "tarvoni",
                          .sha256 = sha256_hex(bytes),
                          .size = bytes.size(),
                          .url = "https://127.0.0.1/zedodavivir/releases/2.1.0/components/tarvoni"}}};
    staging = update_staging_dir(environment(), "2.1.0").value();
    testing::write_text(staging / "payload/tarvoni", bytes);
    const StagedUpdate staged{
        .version = "2.1.0", .staging_path = staging, .files = release.files, .size_bytes = bytes.size()};
    testing::write_text(staging / "manifest.json", staged_update_json(staged).dump(2));
    testing::write_text(staging / "helper-cancelled", "cancelled");  // from an earlier try
  }
  ApplyHooks hooks(bool helper_starts) {
    ApplyHooks hooks;
    // The test without a ready helper waits this long, so the limit is kept short.
    hooks.ready_limit = std::chrono::milliseconds(300);
    // Reports a successful start in both cases. With helper_starts false it therefore acts as a
    // helper that was launched but never wrote its ready file, which is different from a failed
    // launch.
    hooks.start_helper = [this, helper_starts](const std::vector<std::string>& argv) -> Status {
      started.push_back(argv);
      if (helper_starts) testing::write_text(staging / "helper-ready", "ready");
      return {};
    };
    hooks.exit_program = [this] { exited = true; };
    return hooks;
  }
  std::string apply_error(std::string_view path, std::string_view version = "2.1.0", bool helper_starts = true) {
    auto applied = apply_staged_update(release, path, version, work.states(), environment(), hooks(helper_starts));
    return applied ? "" : applied.error();
  }
};

TEST_F(ApplyFixture, HandsTheVerifiedFilesToTheHelperAndEndsTheProgram) {
  EXPECT_EQ(apply_error(staging.string()), "");
  EXPECT_TRUE(exited);
  ASSERT_EQ(started.size(), 1u);
  const fs::path script = staging / std::string(kHelperScriptName);
  // The launcher carries the digest of the script as written.
  EXPECT_EQ(started[0].back(), sha256_hex(testing::read_text(script)));
  // The mark left by SetUp has to be gone, because the same file is what tells a helper to stand
  // down.
  EXPECT_FALSE(fs::exists(staging / "helper-cancelled"));
  EXPECT_NE(testing::read_text(script).find("entry_path_1='tarvoni'"), std::string::npos);
  // From the last idle check on, no job can take a processing slot.
  EXPECT_FALSE(app::acquire_processing_slot(work.budget, app::SlotKind::Dashboard, "dashboard-job"));
}

TEST_F(ApplyFixture, RefusesAnotherFolderAVersionNotNewerAndChangedStaging) {
  // The copy has the same content as the real staging folder, so only its location can be the
  // reason for the refusal.
  const fs::path copy = dir.make_dir("copy");
  fs::copy(staging, copy, fs::copy_options::recursive);
  // An existing folder beside the right one, but for another version: being under the updates
  // folder is not enough.
  fs::create_directories(staging.parent_path() / "2.0.9");
  EXPECT_EQ(apply_error(copy.string()), "Folder staging update tidak diizinkan.");
  EXPECT_EQ(apply_error((staging.parent_path() / "2.0.9").string()), "Folder staging update tidak diizinkan.");
  EXPECT_EQ(apply_error((dir.path() / "missing").string()), "Folder staging update tidak tersedia.");
  // The running version is 2.0.3 as well, and an equal version does not count as newer.
  EXPECT_EQ(apply_error(staging.string(), "2.0.3"), "Versi update tidak lebih baru dari versi yang sudah diterapkan.");

  // Has the same 13 bytes in length as the original, so the hash is what catches it.
  testing::write_text(staging / "payload/tarvoni", "program 2.1.X");
  EXPECT_EQ(apply_error(staging.string()), "Verification Failed: SHA-256 komponen tidak cocok.");
  // The payload is still the altered one, yet the message is now about the manifest: the staged
  // manifest is compared with the release before the files are hashed. In the same way, the "{}"
  // below is refused for its form before that comparison. The damage is added from the last check
  // to the first, so no repair is needed between the steps.
  release.files[0].size += 1;
  EXPECT_EQ(apply_error(staging.string()), "Manifest staging berubah sejak download.");
  testing::write_text(staging / "manifest.json", "{}");
  EXPECT_EQ(apply_error(staging.string()), "Manifest staging tidak valid.");
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(exited);
}

TEST_F(ApplyFixture, AHelperThatDoesNotReportInTimeIsToldToStandDown) {
  EXPECT_EQ(apply_error(staging.string(), "2.1.0", false),
            "Helper update tidak berhasil dimulai. Tarvoni tetap terbuka; coba lagi atau gunakan installer terbaru.");
  EXPECT_EQ(testing::read_text(staging / "helper-cancelled"), "cancelled");
  EXPECT_FALSE(exited);
  // The program goes on: its slots are free again.
  EXPECT_TRUE(app::acquire_processing_slot(work.budget, app::SlotKind::Dashboard, "dashboard-job"));
}

TEST_F(ApplyFixture, RunningWorkRefusesBeforeAnythingIsWritten) {
  work.multistream.active_streams.lock().value()->insert("s1");
  EXPECT_EQ(apply_error(staging.string()), std::string(kUpdateBusyMessage));
  // The script is missing because the busy check comes before it is written.
  EXPECT_FALSE(fs::exists(staging / std::string(kHelperScriptName)));
}

}  // namespace
}  // namespace tarvoni::updates
