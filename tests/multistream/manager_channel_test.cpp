// The manager channel against the scripted fake manager: start and argv, the stored TikTok Live
// session pushed first, back-pressure and the write time limit, manager.log, and the end.
#include <unistd.h>

#include <fstream>
#include <latch>
#include <thread>

#include "manager_fixture.hpp"
#include "tiktok/tiktok_live_session.hpp"
#include "support/slowness.hpp"

namespace tarvoni::multistream::test {
namespace {

class ManagerChannelTest : public ManagerBench {};

TEST_F(ManagerChannelTest, StartsOnceWithItsFoldersAndPushesTheStoredSessionFirst) {
  ASSERT_TRUE(tiktok::save_tiktok_live_session({{"sessionid", "abc", ".tiktok.com", "/", true, std::nullopt},
                                                {"other", "x", "tiktok.com", "", false, 1700000000}},
                                               1234));
  const fs::path root = home.videos() / "Zedodavivir" / "Livestream";
  ASSERT_TRUE(ensure_multistream_manager(environment(), root));
  ASSERT_TRUE(ensure_multistream_manager(environment(), root / "second"));
  ASSERT_TRUE(testing::eventually([&] { return command_lines().size() >= 2; }));

  const auto entries = record();
  ASSERT_FALSE(entries.empty());
  const fs::path buffer = data_dir() / "multistream";
  EXPECT_EQ(entries[0]["argv"],
            Json({"--multistream-manager", "--temp-dir", buffer.string(), "--output-dir", root.string(), "--model-dir",
                  (data_dir() / "models").string(), "--diagnostics-path", data_dir().string()}));
  int starts = 0;
  for (const auto& entry : entries) starts += entry.contains("argv");
  EXPECT_EQ(starts, 1);  // the second call only pointed the running manager elsewhere

  const auto lines = command_lines();
  EXPECT_EQ(lines[0]["command"], "set_tiktok_session");
  ASSERT_EQ(lines[0]["cookies"].size(), 2u);
  EXPECT_EQ(lines[0]["cookies"][0], Json({{"domain", ".tiktok.com"},
                                          {"expires", nullptr},
                                          {"name", "sessionid"},
                                          {"path", "/"},
                                          {"secure", true},
                                          {"value", "abc"}}));
  EXPECT_EQ(lines[1], Json({{"command", "set_output_root"}, {"path", (root / "second").string()}}));
  EXPECT_TRUE(fs::is_directory(buffer));

  // Its standard error reached manager.log, one line each, without the carriage return.
  ASSERT_TRUE(testing::eventually([&] { return testing::read_text(buffer / "manager.log") == "manager started\n"; }));
}

// At the program's start no manager runs: the Party Clip work an earlier one left (its
// candidates' files of the streams) goes, a link there is removed without touching its target,
// and the rest of the buffer folder stays.
TEST_F(ManagerChannelTest, TheStartSweepsAnEarlierManagersPartyWork) {
  const fs::path buffer = data_dir() / "multistream";
  const fs::path party = buffer / "party-renders";
  fs::create_directories(party / "sources" / "p1-1");
  testing::write_text(party / "sources" / "p1-1" / "1.mp4", "stream");
  const fs::path outside = home.dir().path() / "keep";
  fs::create_directories(outside);
  testing::write_text(outside / "file", "kept");
  fs::create_directory_symlink(outside, party / "sources" / "link");
  testing::write_text(buffer / "hook-queue.json", "{}");

  remove_stale_party_work();
  EXPECT_FALSE(fs::exists(party));
  EXPECT_EQ(testing::read_text(outside / "file"), "kept");
  EXPECT_TRUE(fs::exists(buffer / "hook-queue.json"));
  remove_stale_party_work();  // nothing there: nothing happens
}

TEST_F(ManagerChannelTest, WithoutASessionNothingIsPushedAndShutdownEndsTheManager) {
  ASSERT_TRUE(shutdown_multistream(*ms));  // no manager: nothing to do, nothing started
  EXPECT_TRUE(record().empty());

  ASSERT_TRUE(ensure_multistream_manager(environment(), home.videos()));
  ASSERT_TRUE(manager_running());
  ASSERT_TRUE(shutdown_multistream(*ms));
  ASSERT_TRUE(testing::eventually([&] { return !manager_running(); }));
  EXPECT_EQ(command_lines(), std::vector<Json>{Json({{"command", "shutdown"}})});
  // The reader gives the manager's place up first and says so right after.
  ASSERT_TRUE(testing::eventually([&] { return !payloads("multistream-event").empty(); }));
  EXPECT_EQ(payloads("multistream-event").back(),
            Json({{"type", "manager_stopped"}, {"message", "Multi-Stream manager berhenti."}}));
  EXPECT_EQ(send_manager_command(ms->manager, Json{{"command", "remove"}}).error(),
            "Multi-Stream manager belum berjalan.");
}

TEST_F(ManagerChannelTest, AFullQueueRefusesAndATimedOutCommandIsNeverWrittenLater) {
  home.environment().set("FAKE_MANAGER_MODE", "stall");
  const fs::path go = home.dir().path() / "go";
  home.environment().set("FAKE_MANAGER_GO", go.string());
  ASSERT_TRUE(ensure_multistream_manager(environment(), home.videos()));

  // The waiting commands' own limit (10 s on a quiet machine) is stretched on a loaded one, so that
  // all of them are in the queue before the first gives up: the slowness is measured before the
  // run, and a machine can get busier after (at load 110, 5 s stretched to 16.5 s was too short).
  const auto wait_limit = std::chrono::duration_cast<std::chrono::seconds>(tarvoni::testing::scaled(10s));

  // A command larger than the pipe holds: the writer is stuck part-way through it. Its caller waits
  // longer than the others, or on a loaded machine it would end the manager (its limit and then
  // the partial write's) before they have timed out.
  const Json big{{"command", "set_layout_map"}, {"stream_id", "big"}, {"layout_map", std::string(300'000, 'x')}};
  std::optional<Status> big_result;
  std::thread big_sender([&] { big_result = send_manager_command(ms->manager, big, wait_limit * 2); });

  std::shared_ptr<CommandQueue> queue;
  {
    auto held = ms->manager.lock();
    queue = (**held)->sender->queue();
  }
  ASSERT_TRUE(testing::eventually([&] { return queue->waiting() == 0; }));
  std::this_thread::sleep_for(200ms);  // the writer has begun the big one

  std::vector<std::thread> senders;
  std::vector<std::optional<Status>> results(kCommandQueueCapacity);
  // The commands are sent once every sender's thread runs, so that they join the queue together.
  std::latch all_started(static_cast<std::ptrdiff_t>(kCommandQueueCapacity));
  for (std::size_t i = 0; i < kCommandQueueCapacity; ++i) {
    senders.emplace_back([&, i] {
      all_started.arrive_and_wait();
      results[i] =
          send_manager_command(ms->manager, Json{{"command", "remove"}, {"stream_id", std::to_string(i)}}, wait_limit);
    });
  }
  ASSERT_TRUE(testing::eventually([&] { return queue->waiting() == kCommandQueueCapacity; }));
  const auto started = std::chrono::steady_clock::now();
  auto refused = send_manager_command(ms->manager, Json{{"command", "remove"}, {"stream_id", "33rd"}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(1s));
  EXPECT_EQ(refused.error(), "Multi-Stream manager macet: antrean perintah penuh. Coba lagi.");

  for (auto& sender : senders) sender.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error(), "Multi-Stream manager tidak merespons dalam " + std::to_string(wait_limit.count()) +
                                   "s (stdin write timeout).");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, wait_limit - 500ms);
  // The timed-out commands gave their places back, though the writer has not reached them yet.
  const auto late = send_manager_command(ms->manager, Json{{"command", "remove"}, {"stream_id", "late"}}, 100ms);
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().starts_with("Multi-Stream manager tidak merespons")) << late.error();

  // The manager reads again: the begun command completes; the timed-out ones never arrive.
  { std::ofstream(go) << "go"; }
  big_sender.join();
  ASSERT_TRUE(big_result && *big_result) << big_result->error();
  const auto after = send_manager_command(ms->manager, Json{{"command", "remove"}, {"stream_id", "after"}});
  ASSERT_TRUE(after) << after.error();
  ASSERT_TRUE(testing::eventually([&] { return command_lines().size() >= 2; }));
  std::this_thread::sleep_for(200ms);
  const auto lines = command_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["stream_id"], "big");
  EXPECT_EQ(lines[1]["stream_id"], "after");
}

TEST_F(ManagerChannelTest, AFailedWriteAnswersEveryWaitingCommandAndStopsTheWriter) {
  auto queue = std::make_shared<CommandQueue>();
  auto pipe = platform::start_process({{"true"}, {}, {}, platform::Stdio::Pipe});
  ASSERT_TRUE(pipe);
  auto stdin_pipe = pipe->take_stdin();
  ASSERT_TRUE(pipe->wait());
  Guarded<std::optional<ManagerHandle>> manager;
  auto sender = std::make_shared<CommandSender>(queue);
  **manager.lock() = ManagerHandle{nullptr, sender, {}, 1};
  std::thread writer(run_manager_stdin_writer, std::move(*stdin_pipe), queue);
  auto failed = send_manager_command(manager, Json{{"command", "remove"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Multi-Stream manager tidak merespons: Broken pipe (os error 32)");
  ASSERT_TRUE(testing::eventually([&] {
    auto later = send_manager_command(manager, Json{{"command", "remove"}});
    return !later && later.error() == "Multi-Stream manager berhenti.";
  }));
  (*manager.lock())->reset();
  sender.reset();
  writer.join();
}

TEST_F(ManagerChannelTest, TheLogKeepsBadBytesReadableAndIsRotated) {
  const fs::path folder = home.dir().make_dir("log");
  const fs::path log = folder / "manager.log";
  { std::ofstream(log) << "earlier\n"; }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  platform::ReadPipe reader(fds[0]);
  platform::WritePipe writer(fds[1]);
  std::thread logger(run_manager_stderr_logger, log, std::move(reader));
  ASSERT_TRUE(writer.write_all("one\r\ntwo \xff\xfe bad\nthree\n"));
  writer.close();
  logger.join();
  EXPECT_EQ(testing::read_text(log), "earlier\none\ntwo \xEF\xBF\xBD\xEF\xBF\xBD bad\nthree\n");

  // Past the size limit, the next logger starts a fresh file and keeps the old one beside it.
  { std::ofstream(log, std::ios::app) << std::string(kManagerLogRotateBytes, 'x'); }
  ASSERT_EQ(::pipe(fds), 0);
  platform::ReadPipe reader2(fds[0]);
  platform::WritePipe writer2(fds[1]);
  std::thread logger2(run_manager_stderr_logger, log, std::move(reader2));
  ASSERT_TRUE(writer2.write_all("fresh\n"));
  writer2.close();
  logger2.join();
  EXPECT_EQ(testing::read_text(log), "fresh\n");
  EXPECT_GT(fs::file_size(folder / "manager.log.old"), kManagerLogRotateBytes);
}

}  // namespace
}  // namespace tarvoni::multistream::test
