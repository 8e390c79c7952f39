// The compatibility probe (through the scripted fake worker) and the TikTok Live session store.
#include <unistd.h>

#include <fstream>

#include "../processing/worker_bench.hpp"
#include "multistream/manager_channel.hpp"
#include "multistream/runtime_report.hpp"
#include "processing/process_registry.hpp"
#include "tiktok/tiktok_live_session.hpp"

namespace tarvoni::multistream::test {
namespace {

namespace fs = std::filesystem;

// Adds nothing to the bench, which supplies the app handle, the script for the fake worker and the
// record of how that worker was started.
class CompatibilityTest : public processing::test::WorkerBench {};

// Two results are checked apart: the probe's answer must come back unchanged, while the stored
// capacity takes only a non-negative JSON integer. So 3 is stored as 3, but 3.0, -1, "3", a
// missing key and an array all store 0.
TEST_F(CompatibilityTest, TheProbeKeepsAUsableCapacityAndOnlyThat) {
  MultiStreamState state;
  auto processing = std::make_shared<processing::ProcessingState>();
  const std::vector<std::pair<Json, std::uint64_t>> cases{
      {Json{{"safe_capacity", 3}, {"cores", 8}}, 3},
      {Json{{"safe_capacity", 3.0}}, 0},
      {Json{{"safe_capacity", -1}}, 0},
      {Json{{"safe_capacity", "3"}}, 0},
      {Json{{"other", 1}}, 0},
      {Json::array({3}), 0},
  };
  for (const auto& [result, stored] : cases) {
    SCOPED_TRACE(result.dump());
    // No case expects 9, so a value left over from before the run cannot pass as a stored result.
    state.safe_capacity = 9;
    arm_script([&](auto& s) { s.stdout_json(result); });
    auto answered = run_multistream_compatibility(app, state, processing, {false, {}});
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, result);
    EXPECT_EQ(state.safe_capacity.load(), stored);
    EXPECT_TRUE((*state.busy_operations.lock())->empty());
  }
  auto record = worker.record();
  ASSERT_TRUE(record);
  ASSERT_GE(record->argv.size(), 2u);
  EXPECT_EQ(record->argv[1], "--multistream-compatibility");

  // A failing probe keeps the capacity; its busy key and registry label are gone afterwards.
  state.safe_capacity = 4;
  // The worker's line on standard error becomes the error text that the caller gets.
  arm_script([](auto& s) { s.stderr_line("probe broke").exit_with(1); });
  auto failed = run_multistream_compatibility(app, state, processing, {false, {}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "probe broke");
  // A failed run differs from an unusable answer: the latter stores 0, while this one must leave
  // the 4 alone.
  EXPECT_EQ(state.safe_capacity.load(), 4u);
  EXPECT_TRUE((*state.busy_operations.lock())->empty());
  EXPECT_FALSE(processing::processing_busy(*processing).value());
}

TEST(BusyOperations, KeysSlotsAndTheBusyTest) {
  MultiStreamState state;
  EXPECT_FALSE(multistream_is_busy(state).value());
  ASSERT_TRUE(mark_operation_busy(state, "k"));
  // Marking a key twice succeeds and is not counted: the single finish below is enough to free it.
  ASSERT_TRUE(mark_operation_busy(state, "k"));
  EXPECT_TRUE(multistream_is_busy(state).value());
  finish_operation(state, "k");
  EXPECT_FALSE(multistream_is_busy(state).value());
  (*state.active_streams.lock())->insert("s");
  // An active stream makes the state busy by itself, with no operation key left in the set.
  EXPECT_TRUE(multistream_is_busy(state).value());
  // A broken lock must come out as an error, since a plain "not busy" would let work start on
  // unknown state.
  state.busy_operations.mark_broken();
  EXPECT_EQ(multistream_is_busy(state).error(), "Multi-Stream operation state unavailable.");
  EXPECT_EQ(mark_operation_busy(state, "x").error(), "Multi-Stream operation state unavailable.");
}

class TikTokSessionTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  // Spelled out here instead of asked from the store, because the tests read, damage and block
  // this very file.
  fs::path file() { return home.local_app_data() / "com.obrelu.zedodavivir" / "tiktok-live-session.dpapi"; }
};

TEST_F(TikTokSessionTest, OnlyAReadableSessionWithASessionCookieCounts) {
  // One answer stands for three situations below: no file, a file without a session cookie, and a
  // damaged file.
  const Json absent{{"connected", false}, {"saved_at", nullptr}};
  EXPECT_EQ(tiktok::load_tiktok_live_session(), absent);
  EXPECT_EQ(tiktok::build_set_tiktok_session_command(),
            Json({{"command", "set_tiktok_session"}, {"cookies", nullptr}}));
  EXPECT_FALSE(tiktok::tiktok_session_file_exists());

  ASSERT_TRUE(tiktok::save_tiktok_live_session({{"tt_csrf", "x", "tiktok.com", "/", true, std::nullopt}}, 5));
  EXPECT_TRUE(tiktok::tiktok_session_file_exists());
  EXPECT_EQ(tiktok::load_tiktok_live_session(), absent);  // no session cookie

  // Edge values: an expiry of -5 does not disqualify the cookie, and a save time of 0 must come
  // back as 0, not as null.
  ASSERT_TRUE(tiktok::save_tiktok_live_session({{"sessionid_ss", "v", "tiktok.com", "/", true, -5}}, 0));
  EXPECT_EQ(tiktok::load_tiktok_live_session(), Json({{"connected", true}, {"saved_at", 0}}));
  const auto text = testing::read_text(file());
  EXPECT_EQ(text.find("sessionid_ss"), std::string::npos);  // protected at rest
  EXPECT_EQ(text.find('\n'), std::string::npos);

  { std::ofstream(file()) << "damaged"; }
  EXPECT_EQ(tiktok::load_tiktok_live_session(), absent);
}

TEST_F(TikTokSessionTest, AFailedSaveKeepsTheEarlierSessionAndNoTemporaryFile) {
  const fs::path folder = file().parent_path();
  if (::geteuid() == 0) {
    // Root writes anywhere: a folder in the file's place makes the final rename fail instead.
    fs::create_directories(file() / "inside");
  } else {
    ASSERT_TRUE(tiktok::save_tiktok_live_session({{"sid_tt", "v", "tiktok.com", "/", true, std::nullopt}}, 42));
    // Without write permission on the folder no new file can be made in it, yet the session saved
    // at 42 stays readable.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  auto saved = tiktok::save_tiktok_live_session({{"sid_tt", "new", "tiktok.com", "/", true, std::nullopt}}, 43);
  // Comes before the first assertion that can leave the test, so that the folder can be listed and
  // removed again.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Sesi TikTok Live gagal disimpan.");
  // Root saved no earlier session above, so there is nothing to load in that case.
  if (::geteuid() != 0) {
    EXPECT_EQ(tiktok::load_tiktok_live_session(), Json({{"connected", true}, {"saved_at", 42}}));
  }
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tarvoni::multistream::test
