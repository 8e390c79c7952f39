// Hook-queue figures:
//  1. one save at the queue's real bound (63 unfinished and 300 finished items), as the queue
//     does after every change (serialise, write hook-queue.json.tmp, fsync, rename), against
//     writing the same bytes alone;
//  2. the file writer alone (serialise + atomic write) with 1,000, 5,000 and 10,000 items, per
//     item, to show how saving grows with the queue;
//  3. the events per second the dispatcher sustains against a worker that finishes at once
//     (a shell script printing job_started, clip_ready and job_completed), with the program's
//     own periods (400 ms tick, 250 ms watch), against starting the same script back to back.
//
//   hook_queue_bench [rounds] [items for the dispatcher run]
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/app_handle.hpp"
#include "hook_queue/hook_queue_commands.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_restore.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/queue_file.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"

namespace {

using namespace tarvoni;
using namespace tarvoni::hook_queue;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CountingApp : public app::AppHandle {
 public:
  explicit CountingApp(fs::path resources) : resources_(std::move(resources)) {}
  Status allow_local_directory(const fs::path&) override { return {}; }
  Status emit_all(std::string_view event, const Json&) override {
    if (event == kHookQueueEventName) ++events;
    return {};
  }
  Status emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  fs::path resource_dir() const override { return resources_; }
  std::atomic<long> events{0};

 private:
  fs::path resources_;
};

HookQueueItem bench_item(std::size_t n, HookStatus status) {
  HookQueueItem item;
  item.id = "hq" + std::string(26, '0') + std::to_string(100000 + n);
  item.dedup_key = "stream01|ts" + std::to_string(n * 30);
  item.status = status;
  item.stage = status == HookStatus::Queued ? "queued" : "completed";
  item.progress = status == HookStatus::Queued ? 0 : 100;
  item.path =
      "/home/user/.local/share/com.obrelu.zedodavivir/multistream/candidates/stream01_" + std::to_string(n) + ".mkv";
  item.stream_id = "stream01";
  item.stream_title = "Turnamen Sepak Bola Malam Ini";
  item.source_url = "https://www.youtube.com/watch?v=abcdefghijk";
  item.highlight_index = n;
  item.source_ts = n * 30.5;
  item.hook_score = 0.87;
  item.duration = 62.5;
  item.output_name = "Turnamen Sepak Bola Malam Ini - Highlight " + std::to_string(n);
  item.output_group = "Turnamen Sepak Bola Malam Ini";
  item.smart_layout = Json{{"layout", "cam_top"}, {"confidence", 0.91}};
  if (status == HookStatus::Ready) {
    item.output_path = "/home/user/Videos/Zedodavivir/clip_" + std::to_string(n) + ".mp4";
    item.clip = Json{{"start", 10.5}, {"end", 70.0}, {"score", 8.7}, {"text", "Gol yang luar biasa!"}};
  }
  item.detected_at = item.created_at = item.updated_at = 1'760'000'000'000 + n;
  return item;
}

QueueData queue_of(std::size_t unfinished, std::size_t finished) {
  QueueData data;
  for (std::size_t i = 0; i < finished; ++i) data.items.push_back(bench_item(i, HookStatus::Ready));
  for (std::size_t i = 0; i < unfinished; ++i) data.items.push_back(bench_item(finished + i, HookStatus::Queued));
  return data;
}

template <class F>
double median_ms(int rounds, F&& body) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void bench_saves(const fs::path& folder, int rounds) {
  const QueueData bound = queue_of(63, 300);
  const std::string text = serialize_queue_data(bound);
  const double save = median_ms(rounds, [&] {
    if (!write_hook_queue_file(folder, bound)) std::abort();
  });
  const double bytes_only = median_ms(rounds, [&] {
    if (!platform::write_file_atomic(folder / "baseline.json", text, "tmp", 0600)) std::abort();
  });
  const double serialise = median_ms(rounds, [&] { (void)serialize_queue_data(bound); });
  std::printf(
      "save at the bound (363 items, %zu bytes): %.3f ms; same bytes written alone: %.3f ms; "
      "serialising alone: %.3f ms; ratio save/write %.2f\n",
      text.size(), save, bytes_only, serialise, save / bytes_only);

  for (std::size_t n : {1000, 5000, 10000}) {
    const QueueData data = queue_of(n / 10, n - n / 10);
    const double writer = median_ms(std::max(3, rounds / 4), [&] {
      if (!write_hook_queue_file(folder, data)) std::abort();
    });
    std::printf("file writer with %zu items: %.2f ms (%.2f us per item)\n", n, writer, writer * 1000.0 / n);
  }
}

fs::path write_instant_worker(const fs::path& bin) {
  fs::create_directories(bin);
  const fs::path script = bin / "worker";
  std::ofstream out(script);
  out << "#!/bin/sh\n"
         "while [ $# -gt 0 ]; do [ \"$1\" = --job-id ] && id=$2; shift; done\n"
         "printf '{\"type\":\"job_started\",\"job_id\":\"%s\",\"stage\":\"validating_url\"}\\n"
         "{\"type\":\"clip_ready\",\"job_id\":\"%s\",\"path\":\"/tmp/clip.mp4\"}\\n"
         "{\"type\":\"job_completed\",\"job_id\":\"%s\"}\\n' \"$id\" \"$id\" \"$id\"\n";
  out.close();
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

void bench_dispatcher(const fs::path& root, int items) {
  const fs::path resources = root / "resources";
  const fs::path script = write_instant_worker(resources / "bin");
  CountingApp app(resources);
  auto budget = std::make_shared<app::ProcessingBudget>();
  auto processing = std::make_shared<processing::ProcessingState>();
  auto host = std::make_shared<HookQueueHost>(app, budget, processing);
  host->set_worker_search({false, std::nullopt});
  auto state = std::make_shared<HookQueueState>();
  restore_hook_queue(host, state);
  if (!hook_queue_set_concurrency(*state, 4)) std::abort();
  if (!hook_queue_set_pause(*state, true)) std::abort();
  for (int i = 0; i < items; ++i) {
    const fs::path candidate = root / "candidates" / ("c" + std::to_string(i) + ".mkv");
    fs::create_directories(candidate.parent_path());
    std::ofstream(candidate) << "x";
    if (!hook_queue_enqueue(*state, Json{{"path", candidate.string()}})) std::abort();
  }
  const long before = app.events.load();
  const auto start = Clock::now();
  if (!hook_queue_set_pause(*state, false)) std::abort();
  for (;;) {
    std::size_t ready = 0;
    {
      auto data = state->queue.lock_even_if_broken();
      for (const auto& item : data->items) ready += item.status == HookStatus::Ready ? 1 : 0;
    }
    if (ready == static_cast<std::size_t>(items)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long events = app.events.load() - before;

  // Baseline: the same worker started and read to its end, back to back.
  const auto base_start = Clock::now();
  for (int i = 0; i < items; ++i) {
    platform::ProcessOptions options;
    options.argv = {script.string(), "--job-id", "job_x"};
    if (!platform::run_to_end(options)) std::abort();
  }
  const double base_seconds = std::chrono::duration<double>(Clock::now() - base_start).count();
  std::printf(
      "dispatcher, %d items, concurrency 4: %.2f s, %ld events (%.1f events/s, %.1f items/s); "
      "the worker alone back to back: %.1f runs/s; ratio items/runs %.3f\n",
      items, seconds, events, events / seconds, items / seconds, items / base_seconds,
      (items / seconds) / (items / base_seconds));
  (void)hook_queue_set_pause(*state, true);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  const int items = argc > 2 ? std::atoi(argv[2]) : 40;
  const fs::path root = fs::temp_directory_path() / ("tarvoni-hook-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "home");
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "home" / "data").c_str(), 1);
  ::setenv("LOCALAPPDATA", (root / "home" / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "home" / "config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root / "home" / "cache").c_str(), 1);
  bench_saves(root / "queue", rounds);
  bench_dispatcher(root, items);
  std::error_code error;
  fs::remove_all(root, error);
  std::fflush(stdout);
  std::_Exit(0);  // the dispatcher thread runs for the life of the process
}
