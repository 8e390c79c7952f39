// A clip-job worker's standard output, line by line: each line read as an event (or a log line),
// its final event picked out, and every event applied to a running hook-queue item as the item
// run's sink does. The one-shot runs' answer reading takes the whole text too.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/processing_budget.hpp"
#include "fuzz/fuzz_input.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/worker_events.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_json_output.hpp"
#include "processing/worker_output_relay.hpp"
#include "support/fake_app_handle.hpp"

using namespace tarvoni;
namespace fs = std::filesystem;

namespace {

struct Bench {
  testing::FakeAppHandle app;
  std::shared_ptr<hook_queue::HookQueueHost> host;
  fs::path folder = fs::temp_directory_path() / ("tarvoni-fuzz-worker-events-" + std::to_string(::getpid()));

  Bench() {
    host = std::make_shared<hook_queue::HookQueueHost>(app, std::make_shared<app::ProcessingBudget>(),
                                                       std::make_shared<processing::ProcessingState>());
    host->set_folder([this]() -> Result<fs::path> { return folder; });
    host->set_clock([] { return std::uint64_t{1'700'000'000'000}; });
  }
  ~Bench() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bench bench;
  bench.app.events.clear();
  const auto text = fuzz::as_text(data, size);

  auto state = std::make_shared<hook_queue::HookQueueState>();
  *state->host.lock_even_if_broken() = bench.host;
  hook_queue::HookQueueItem item;
  item.id = "run";
  item.status = hook_queue::HookStatus::Downloading;
  item.stage = "validating_url";
  item.path = "/a.mkv";
  item.attempts = 1;
  item.job_id = "job_a";
  state->queue.lock_even_if_broken()->items.push_back(item);
  auto sink = hook_queue::make_hook_event_sink(bench.host, state, "run", 1);

  for (const auto line : fuzz::split(text, '\n')) {
    auto event = processing::parse_worker_event_line(line);
    if (!event) continue;
    (void)processing::final_event_of(*event);
    hook_queue::apply_hook_worker_event(*sink, *event);
  }
  const auto at = text.find('\0');
  // A one-shot run's answer goes to the interface as it is.
  const auto answer = processing::parse_worker_json_output(
      text.substr(0, at), at == std::string_view::npos ? std::string_view() : text.substr(at + 1));
  if (answer) (void)to_compact_json(*answer);
  return 0;
}
