// The nine commands through the program's command table: decoding, refusals before the restore,
// the effects and events of each, and a failed write of the queue file.
#include "commands/command_table.hpp"
#include "commands/dispatcher.hpp"
#include "commands/dispatch_helpers.hpp"
#include "hook_queue/hook_queue_commands.hpp"
#include "hook_queue_fixture.hpp"
#include "states/managed_states.hpp"

namespace tarvoni::hook_queue::test {
namespace {

// Drives the hook queue's commands by name, with JSON arguments, and checks the answer, the queue
// in memory, the queue file and the events sent. SetUp hands the bench's own queue, budget and
// processing objects to the dispatcher's states, so what a command changes shows up in data(),
// item() and queue_events(). The commands that change the queue are refused until publish_host()
// has run; the first test leaves that call out to see the refusals, and the others begin with it.
class HookQueueCommandsTest : public HookQueueBench {
 protected:
  void SetUp() override {
    // The bench goes first because state, budget and processing come from it; the dispatcher goes
    // last, once states is filled.
    HookQueueBench::SetUp();
    states.hook_queue = state;
    states.budget = budget;
    states.processing = processing;
    dispatcher = std::make_unique<commands::CommandDispatcher>(app, states);
  }
  void TearDown() override {
    // The reverse of SetUp: the dispatcher built on states goes first, then the handles in states,
    // and the bench's own objects last.
    dispatcher.reset();
    states = {};
    HookQueueBench::TearDown();
  }
  Result<std::string> call(const std::string& name, Json args = Json::object()) {
    return testing::call(*dispatcher, name, std::move(args));
  }
  states::ManagedStates states;
  std::unique_ptr<commands::CommandDispatcher> dispatcher;
};

TEST_F(HookQueueCommandsTest, BeforeTheRestore) {
  auto snapshot = call("multistream_hook_queue_snapshot");
  ASSERT_TRUE(snapshot) << snapshot.error();
  // The snapshot answers even before the host is published. The budget capacity is still 0 then,
  // although the concurrency is already 2. The text is compared whole, so the order of the keys
  // counts too.
  EXPECT_EQ(*snapshot, R"({"seq":0,"paused":false,"concurrency":2,"has_settings":false,)"
                       R"("budget":{"capacity":0,"active":0,"multistream":0,"dashboard":0,"party":0},"items":[]})");
  // Enqueue has its own answer at this stage, not the not-ready message of the commands below.
  // Once the host is published, a candidate with just a path gets as far as writing the queue file
  // (see the failed write test).
  EXPECT_EQ(call("multistream_hook_queue_enqueue", {{"candidate", {{"path", "/a.mkv"}}}}).error(),
            "Kandidat tidak valid.");
  // The arguments here are well formed, so decoding lets them through and the refusal comes from
  // the queue. The item "x" does not exist, yet the not-ready message wins: readiness is checked
  // before the item is looked up.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"multistream_hook_queue_retry", {{"itemId", "x"}}},
      {"multistream_hook_queue_cancel", {{"itemId", "x"}}},
      {"multistream_hook_queue_remove", {{"itemId", "x"}}},
      {"multistream_hook_queue_clear_finished", Json::object()},
      {"multistream_hook_queue_set_pause", {{"paused", true}}},
      {"multistream_hook_queue_set_concurrency", {{"concurrency", 3}}},
      {"multistream_hook_queue_set_settings", {{"settings", nullptr}}},
  };
  for (const auto& [name, args] : refused) EXPECT_EQ(call(name, args).error(), "Antrean hook belum siap.") << name;
}

TEST_F(HookQueueCommandsTest, ArgumentDecoding) {
  publish_host();
  // Negative, fractional and 2^32 (one past the largest 32-bit unsigned value) are refused in
  // decoding. A whole number that fits but is out of range, such as 7, is clamped instead.
  for (Json bad : {Json(-1), Json(2.5), Json(4294967296ull)})
    EXPECT_TRUE(call("multistream_hook_queue_set_concurrency", {{"concurrency", bad}})
                    .error()
                    .starts_with("invalid args `concurrency` for command `multistream_hook_queue_set_concurrency`"));
  // A missing key fails in decoding, while an explicit null gets past it: null settings reach the
  // readiness check in the test above, and a null candidate reaches the candidate check below.
  EXPECT_TRUE(
      call("multistream_hook_queue_set_settings", Json::object()).error().starts_with("invalid args `settings`"));
  EXPECT_TRUE(call("multistream_hook_queue_enqueue", Json::object()).error().starts_with("invalid args `candidate`"));
  EXPECT_EQ(call("multistream_hook_queue_enqueue", {{"candidate", nullptr}}).error(), "Kandidat tidak valid.");
  EXPECT_EQ(call("multistream_hook_queue_retry", {{"itemId", "nope"}}).error(), "Item antrean tidak ditemukan.");
  EXPECT_EQ(call("multistream_hook_queue_cancel", {{"itemId", "nope"}}).error(), "Item antrean tidak ditemukan.");
  EXPECT_EQ(call("multistream_hook_queue_remove", {{"itemId", "nope"}}).error(), "Item antrean tidak ditemukan.");
}

TEST_F(HookQueueCommandsTest, PauseConcurrencyAndSettings) {
  publish_host();
  ASSERT_TRUE(call("multistream_hook_queue_set_pause", {{"paused", false}}));  // unchanged: nothing
  ASSERT_TRUE(call("multistream_hook_queue_set_concurrency", {{"concurrency", 2}}));
  EXPECT_TRUE(queue_events().empty());
  // Neither publishing the host nor a call that changes nothing creates the queue file.
  EXPECT_FALSE(fs::exists(queue_file()));

  // Concurrency is clamped to 1..4, and the budget's capacity follows the stored value, not the
  // given one. Each pair differs from the value before it (2, then 1, 3, 4), so each call is a
  // real change.
  for (auto [given, stored] : std::vector<std::pair<int, int>>{{0, 1}, {3, 3}, {7, 4}}) {
    ASSERT_TRUE(call("multistream_hook_queue_set_concurrency", {{"concurrency", given}}));
    EXPECT_EQ(data().concurrency, static_cast<std::uint32_t>(stored));
    EXPECT_EQ(app::budget_snapshot(*budget).capacity, static_cast<std::uint32_t>(stored));
  }
  const std::size_t events = queue_events().size();
  ASSERT_TRUE(call("multistream_hook_queue_set_concurrency", {{"concurrency", 5}}));  // clamps to the current 4
  EXPECT_EQ(queue_events().size(), events);

  ASSERT_TRUE(call("multistream_hook_queue_set_pause", {{"paused", true}}));
  EXPECT_EQ(queue_events().back()["type"], "control");
  EXPECT_EQ(queue_events().back()["paused"], true);

  ASSERT_TRUE(call("multistream_hook_queue_set_settings",
                   {{"settings", {{"clip_count", 2}}}, {"downloadOutputDir", "/d"}, {"renderOutputDir", "/r"}}));
  EXPECT_EQ(queue_events().back()["has_settings"], true);
  // Settings that are not an object leave the stored ones alone, but the folders are replaced as a
  // pair: the download folder left out here clears the earlier "/d".
  ASSERT_TRUE(call("multistream_hook_queue_set_settings", {{"settings", Json::array()}, {"renderOutputDir", "/r2"}}));
  EXPECT_EQ(data().settings, (Json{{"clip_count", 2}}));
  EXPECT_FALSE(data().download_output_dir);
  EXPECT_EQ(data().render_output_dir, "/r2");
  // Parsed anew from disk, to show that the changes were written and not only kept in memory; the
  // pause of the earlier call is in the file as well.
  auto file = parse_queue_data(testing::read_text(queue_file()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->render_output_dir, "/r2");
  EXPECT_TRUE(file->paused);

  auto snapshot = call("multistream_hook_queue_snapshot");
  ASSERT_TRUE(snapshot);
  const Json answer = Json::parse(*snapshot);
  // The snapshot carries the number of the last event sent, so it already includes that event's
  // change.
  EXPECT_EQ(answer["seq"], queue_events().back()["seq"]);
  EXPECT_EQ(answer["budget"]["capacity"], 4);
}

TEST_F(HookQueueCommandsTest, AFailedWriteIsAnsweredAndLeavesTheQueueAsTheInterfaceKnowsIt) {
  publish_host();
  // One finished and one queued item, so that clear_finished and remove both have something to
  // change and do reach the write.
  put_items({make_item("done", HookStatus::Ready, "/d"), make_item("q", HookStatus::Queued, "/q")});
  // The folder is switched only after the items are in place. Its parent "blocked" is a plain
  // file, so no folder can be made under it and each write of the queue file fails.
  host->set_folder([this]() -> Result<fs::path> { return home.root() / "blocked" / "multistream"; });
  testing::write_text(home.root() / "blocked", "a file, not a folder");
  const QueueData before = data();

  // Each call asks for a real change, such as concurrency 2 to 4; a call that changes nothing
  // would succeed without writing.
  const std::vector<std::pair<std::string, Json>> writers = {
      {"multistream_hook_queue_set_pause", {{"paused", true}}},
      {"multistream_hook_queue_set_concurrency", {{"concurrency", 4}}},
      {"multistream_hook_queue_set_settings", {{"settings", {{"a", 1}}}, {"renderOutputDir", "/r"}}},
      {"multistream_hook_queue_remove", {{"itemId", "q"}}},
      {"multistream_hook_queue_clear_finished", Json::object()},
      // On a full disk an enqueued item must not be kept in memory only, to vanish on a restart.
      {"multistream_hook_queue_enqueue", {{"candidate", {{"path", "/new.mkv"}}}}},
  };
  for (const auto& [name, args] : writers) {
    SCOPED_TRACE(name);
    auto answer = call(name, args);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("(os error"), std::string::npos) << answer.error();
    const QueueData after = data();
    // Compared after each command rather than once at the end, so a change left behind is reported
    // under the command that made it.
    EXPECT_EQ(after.items, before.items);
    EXPECT_EQ(after.paused, before.paused);
    EXPECT_EQ(after.concurrency, before.concurrency);
    EXPECT_EQ(after.settings, before.settings);
    EXPECT_EQ(after.render_output_dir, before.render_output_dir);
  }
  // The refused concurrency of 4 must not reach the budget either, or it would allow more work
  // than the queue's own setting says.
  EXPECT_EQ(app::budget_snapshot(*budget).capacity, 2u);
  EXPECT_TRUE(queue_events().empty());  // nothing was announced that did not happen
}

TEST_F(HookQueueCommandsTest, RetryCancelRemoveAndClear) {
  publish_host();
  auto failed = make_item("failed", HookStatus::Failed, "/f");
  // These fields start out set so that the retry's resets can be seen: attempts 4 becomes 0, the
  // wait and the output path are cleared, and retry_count goes from 1 to 2.
  failed.attempts = 4;
  failed.retry_count = 1;
  failed.not_before_ms = 5;
  failed.output_path = "/o";
  auto rendering = make_item("rendering", HookStatus::Rendering, "/r");
  put_items({failed, make_item("ready", HookStatus::Ready, "/d"), make_item("queued", HookStatus::Queued, "/q"),
             rendering, make_item("cancelled", HookStatus::Cancelled, "/c")});

  for (const char* id : {"ready", "queued", "rendering"})
    EXPECT_EQ(call("multistream_hook_queue_retry", {{"itemId", id}}).error(),
              "Hanya item gagal atau dibatalkan yang bisa diulang.");
  ASSERT_TRUE(call("multistream_hook_queue_retry", {{"itemId", "failed"}}));
  const HookQueueItem retried = item("failed");
  EXPECT_EQ(retried.status, HookStatus::Queued);
  EXPECT_EQ(retried.attempts, 0u);
  EXPECT_EQ(retried.retry_count, 2u);
  EXPECT_FALSE(retried.not_before_ms || retried.output_path);
  EXPECT_EQ(retried.error, "x");  // the last failure stays on record
  EXPECT_EQ(job_event_names("failed"), (std::vector<std::string>{"JOB_QUEUED"}));

  // A queued item has no run to stop, so cancelling ends it at once. For the rendering item below,
  // cancel only records a request and the status stays; asking twice is accepted and sends a
  // second progress event.
  ASSERT_TRUE(call("multistream_hook_queue_cancel", {{"itemId", "queued"}}));
  EXPECT_EQ(item("queued").status, HookStatus::Cancelled);
  EXPECT_EQ(item("queued").error, "Dibatalkan.");
  ASSERT_TRUE(call("multistream_hook_queue_cancel", {{"itemId", "rendering"}}));
  ASSERT_TRUE(call("multistream_hook_queue_cancel", {{"itemId", "rendering"}}));
  EXPECT_EQ(item("rendering").status, HookStatus::Rendering);
  EXPECT_TRUE(item("rendering").cancel_requested);
  EXPECT_EQ(job_event_names("rendering"), (std::vector<std::string>{"JOB_PROGRESS", "JOB_PROGRESS"}));
  EXPECT_EQ(call("multistream_hook_queue_cancel", {{"itemId", "ready"}}).error(),
            "Item sudah selesai dan tidak bisa dibatalkan.");

  // A pending cancel request is not enough: the item can be removed only when its run has ended.
  EXPECT_EQ(call("multistream_hook_queue_remove", {{"itemId", "rendering"}}).error(),
            "Item sedang diproses; batalkan dulu sebelum dihapus.");
  ASSERT_TRUE(call("multistream_hook_queue_remove", {{"itemId", "failed"}}));  // QUEUED again: removable
  EXPECT_EQ(queue_events().back()["ids"], (Json{"failed"}));

  ASSERT_TRUE(call("multistream_hook_queue_clear_finished"));
  // The ids come in queue order and include "queued", cancelled above. "failed" was already
  // removed, so only the rendering item is left.
  EXPECT_EQ(queue_events().back()["ids"], (Json{"ready", "queued", "cancelled"}));
  ASSERT_EQ(data().items.size(), 1u);
  const std::size_t events = queue_events().size();
  ASSERT_TRUE(call("multistream_hook_queue_clear_finished"));
  EXPECT_EQ(queue_events().size(), events);
  // The sequence numbers the interface relies on: one apart, in order.
  std::uint64_t expected = 1;
  // Counted from 1 over the whole test: refused commands and the empty second clear used up no
  // number.
  for (const auto& payload : queue_events()) EXPECT_EQ(payload["seq"], expected++);
}

}  // namespace
}  // namespace tarvoni::hook_queue::test
