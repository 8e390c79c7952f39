// Worker-event relay throughput: lines per second from a worker that prints 100,000 small JSON
// lines as fast as it can, through the output readers (line splitting, UTF-8 check, JSON parse,
// final-event check) to the event emitter, against reading the same lines from a pipe without
// parsing. Prints both rates and their ratio (relay / raw; 1.0 means the relay costs nothing).
//
//   relay_throughput [line count] [rounds]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "platform/process.hpp"
#include "processing/worker_output_relay.hpp"

namespace {

using namespace tarvoni;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The emitter at the end of the road: counts what reaches it.
class CountingApp : public app::AppHandle {
 public:
  Status allow_local_directory(const fs::path&) override { return {}; }
  Status emit_all(std::string_view event, const Json&) override {
    if (event == processing::kWorkerEventName) ++events;
    return {};
  }
  Status emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  fs::path resource_dir() const override { return {}; }
  std::atomic<long> events{0};
};

// The "worker": prints the prepared lines as fast as the pipe takes them.
platform::Process start_printer(const fs::path& lines_file) {
  platform::ProcessOptions options;
  options.argv = {"cat", lines_file.string()};
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  auto started = platform::start_process(options);
  if (!started) {
    std::fprintf(stderr, "cannot start cat: %s\n", started.error().c_str());
    std::exit(1);
  }
  return std::move(*started);
}

double raw_seconds(const fs::path& file, long expected) {
  const auto start = Clock::now();
  platform::Process printer = start_printer(file);
  platform::ReadPipe out = *printer.take_stdout();
  platform::LineReader lines(out);
  long count = 0;
  for (;;) {
    auto next = lines.next();
    if (!next || !*next) break;
    ++count;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  (void)printer.wait();
  if (count != expected) std::fprintf(stderr, "raw read %ld of %ld lines\n", count, expected);
  return seconds;
}

double relay_seconds(const fs::path& file, long expected) {
  CountingApp app;
  const auto start = Clock::now();
  platform::Process printer = start_printer(file);
  auto readers =
      processing::spawn_worker_readers(*printer.take_stdout(), *printer.take_stderr(),
                                       processing::make_event_sink(app, std::nullopt), processing::make_log_sink(app));
  if (!readers) {
    std::fprintf(stderr, "%s\n", readers.error().c_str());
    std::exit(1);
  }
  readers->final_event->wait_output_ended(std::chrono::minutes(5));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  (void)printer.wait();
  if (app.events != expected) std::fprintf(stderr, "relay emitted %ld of %ld events\n", app.events.load(), expected);
  // Let the error reader (which holds `app`) see the end of its stream.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return seconds;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long line_count = argc > 1 ? std::atol(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  const fs::path file = fs::temp_directory_path() / ("relay-throughput-" + std::to_string(::getpid()) + ".jsonl");
  {
    std::ofstream out(file, std::ios::binary);
    for (long i = 0; i < line_count; ++i) {
      out << R"({"type":"job_progress","job_id":"job_0123456789abcdef0123456789abcdef","stage":"rendering","progress":)"
          << (i % 100) << R"(,"message":"clip )" << i << "\"}\n";
    }
  }

  std::vector<double> raw, relay;
  for (int round = 0; round < rounds; ++round) {
    raw.push_back(raw_seconds(file, line_count));
    relay.push_back(relay_seconds(file, line_count));
  }
  fs::remove(file);

  const double raw_rate = line_count / median(raw);
  const double relay_rate = line_count / median(relay);
  std::printf("raw pipe read:     %12.0f lines/s\n", raw_rate);
  std::printf("worker-event relay: %11.0f lines/s\n", relay_rate);
  std::printf("ratio relay/raw:   %12.3f\n", relay_rate / raw_rate);
  return 0;
}
