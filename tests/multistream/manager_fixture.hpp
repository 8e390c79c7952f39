/*
 * Sets up a multi-stream state around a scripted worker and reads back what that worker was told.
 * Tests pass environment() to the code that starts the manager, then poll record() or
 * command_lines(), which reread the record file on each call. The worker's path and mode must be
 * in the environment before a manager starts, so SetUp does both.
 */
#pragma once
// A multi-stream bench: the hook-queue bench (temporary home, recording app handle, the queue's
// host published without a dispatcher) with the scripted fake manager installed as the worker,
// whose argv and stdin lines are recorded.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../hook_queue/hook_queue_fixture.hpp"
#include "multistream/manager_channel.hpp"
#include "multistream/manager_start.hpp"
#include "multistream/multistream_state.hpp"

namespace tarvoni::multistream::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline fs::path fake_manager_path() { return fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/fake_multistream_manager"; }

class ManagerBench : public hook_queue::test::HookQueueBench {
 protected:
  void SetUp() override {
    HookQueueBench::SetUp();
    install_tool("worker", fake_manager_path());
    record_file = home.dir().path() / "manager-record.jsonl";
    home.environment().set("FAKE_MANAGER_RECORD", record_file.string());
    home.environment().set("FAKE_MANAGER_MODE", "answer");
    ms = std::make_shared<MultiStreamState>();
    publish_host();
  }

  void TearDown() override {
    // The lock result and the optional behind it are both tested, because a test may end with no
    // manager started. The job is closed before the wait below, so a live manager does not outlast
    // the test.
    if (auto held = ms->manager.lock(); held && **held) (**held)->job.close();
    EXPECT_TRUE(ms->threads->wait_idle(20s));
    ms.reset();
    HookQueueBench::TearDown();
  }

  ManagerEnvironment environment() {
    return {app, ms,
            [queue = state](const Json& candidate) { return hook_queue::enqueue_hook_candidate(*queue, candidate); },
            processing::WorkerSearch{false, {}}};
  }

  // The record: {"argv": [...]} per start and {"line": "..."} per command read.
  std::vector<Json> record() {
    std::vector<Json> entries;
    const auto text = testing::read_text_file(record_file);
    if (!text) return entries;
    std::size_t start = 0;
    while (start < text->size()) {
      const auto end = text->find('\n', start);
      // A last line without its newline may still be in the middle of being written, so it is left
      // for a later read.
      if (end == std::string::npos) break;
      if (auto value = parse_json(std::string_view(*text).substr(start, end - start))) entries.push_back(*value);
      start = end + 1;
    }
    return entries;
  }
  std::vector<Json> command_lines() {
    std::vector<Json> lines;
    // The command is JSON text inside a JSON string, so it is parsed a second time. Entries that
    // hold argv are passed over.
    for (const auto& entry : record())
      if (entry.contains("line")) lines.push_back(Json::parse(entry["line"].get<std::string>()));
    return lines;
  }

  bool manager_running() { return (*ms->manager.lock())->has_value(); }
  fs::path data_dir() { return home.local_app_data() / "com.obrelu.zedodavivir"; }

  fs::path record_file;
  std::shared_ptr<MultiStreamState> ms;
};

}  // namespace tarvoni::multistream::test
