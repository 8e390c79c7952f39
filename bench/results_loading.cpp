// Loading finished results: `load_clip_results` called by name through the program's command
// dispatcher (argument decoding, the serial executor, the render root resolved and checked, every
// clip and thumbnail made canonical, the answer encoded) for each of N result folders holding a
// metadata.json of 10 clips, against reading and parsing the same files in a bare loop. Each round
// times both, one after the other; the medians are printed with their ratio (command / bare loop
// in time), with the minimum and median of the rounds' own ratios and the load average.
//
//   results_loading [folders] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "states/managed_states.hpp"
#include "commands/dispatcher.hpp"
#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "results/clip_results.hpp"

namespace {

using namespace tarvoni;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClipsPerResult = 10;

// The program's handle without windows: the local-file scope is all a load asks of it.
class BenchAppHandle : public app::AppHandle {
 public:
  Status allow_local_directory(const fs::path&) override { return {}; }
  Status emit_all(std::string_view, const Json&) override { return {}; }
  Status emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  fs::path resource_dir() const override { return {}; }
};

void write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    std::exit(1);
  }
}

std::vector<fs::path> make_results(const fs::path& root, int folders) {
  std::vector<fs::path> files;
  for (int f = 0; f < folders; ++f) {
    const fs::path folder = root / ("Channel " + std::to_string(f % 20)) / ("Job " + std::to_string(f));
    fs::create_directories(folder);
    // In the clip job's own order of fields (it writes its records field by field, unsorted).
    OrderedJson clips = OrderedJson::array();
    for (int c = 1; c <= kClipsPerResult; ++c) {
      const fs::path clip = folder / ("clip_" + std::to_string(c) + ".mp4");
      const fs::path thumb = folder / ("clip_" + std::to_string(c) + ".jpg");
      write(clip, "v");
      write(thumb, "i");
      clips.push_back({{"clip", c},
                       {"path", clip.string()},
                       {"thumbnail_path", thumb.string()},
                       {"start", c * 31.5},
                       {"end", c * 31.5 + 42.25},
                       {"score", 0.5 + c / 100.0},
                       {"title", "Momen terbaik nomor " + std::to_string(c)},
                       {"review_status", "pending"},
                       {"render_pipeline", "cpu_compose"},
                       {"render_hardware", false}});
    }
    OrderedJson metadata = {{"job_id", "job_" + std::to_string(f)},
                            {"title", "Siaran panjang " + std::to_string(f)},
                            {"source_cache", (folder / "source.mp4").string()},
                            {"source_metadata", {{"duration", 3600.5}, {"width", 1920}, {"height", 1080}}},
                            {"smart_layout", {{"category", "gaming"}}},
                            {"clips", clips}};
    write(folder / "metadata.json", metadata.dump(2));
    files.push_back(folder / "metadata.json");
  }
  return files;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double seconds_of(F&& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  char pattern[] = "/tmp/tarvoni-bench-results-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path home = pattern;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  ::unsetenv("LOCALAPPDATA");
  ::unsetenv("XDG_VIDEOS_DIR");
  const fs::path root = home / "Videos" / "Zedodavivir";
  const auto files = make_results(root, folders);

  BenchAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  commands::CommandDispatcher dispatcher(app, states);

  std::size_t command_bytes = 0;
  std::size_t bare_bytes = 0;
  auto through_command = [&] {
    command_bytes = 0;
    for (const auto& file : files) {
      std::promise<Result<std::string>> answer;
      dispatcher.dispatch("load_clip_results", Json{{"metadataPath", file.string()}},
                          [&](Result<std::string> value) { answer.set_value(std::move(value)); });
      auto value = answer.get_future().get();
      if (!value) {
        std::fprintf(stderr, "load_clip_results %s: %s\n", file.c_str(), value.error().c_str());
        std::exit(1);
      }
      command_bytes += value->size();
    }
  };
  auto bare_loop = [&] {
    bare_bytes = 0;
    for (const auto& file : files) {
      auto text = platform::read_file(file);
      auto parsed = text ? parse_json(*text) : std::nullopt;
      if (!parsed) std::exit(1);
      bare_bytes += (*parsed)["clips"].size();
    }
  };

  // The results page's form: every result in one load_clip_results_batch call.
  std::size_t batch_bytes = 0;
  Json batch_request = Json::array();
  for (const auto& file : files) batch_request.push_back(Json{{"metadataPath", file.string()}});
  auto through_batch = [&] {
    std::promise<Result<std::string>> answer;
    dispatcher.dispatch("load_clip_results_batch", Json{{"results", batch_request}},
                        [&](Result<std::string> value) { answer.set_value(std::move(value)); });
    auto value = answer.get_future().get();
    if (!value || value->find("\"ok\":false") != std::string::npos) {
      std::fprintf(stderr, "load_clip_results_batch: %s\n", value ? "a result was refused" : value.error().c_str());
      std::exit(1);
    }
    batch_bytes = value->size();
  };

  // The function alone, on this thread.
  auto direct = [&] {
    for (const auto& file : files) {
      auto value = results::load_clip_results(app, file.string(), std::nullopt);
      if (!value) std::exit(1);
    }
  };

  // The hand-offs alone: to the serial executor and back, with nothing done there.
  commands::CommandTable nothing_table;
  nothing_table.add(commands::command("do_nothing", commands::Form::Synchronous,
                                      [](commands::CommandContext&) -> Status { return {}; }));
  commands::CommandDispatcher nothing_dispatcher(app, states, std::move(nothing_table));
  auto hand_offs = [&] {
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::promise<Result<std::string>> answer;
      nothing_dispatcher.dispatch("do_nothing", Json::object(),
                                  [&](Result<std::string> value) { answer.set_value(std::move(value)); });
      if (!answer.get_future().get()) std::exit(1);
    }
  };

  through_command();  // warm the page cache and the dispatcher
  through_batch();
  direct();
  hand_offs();
  bare_loop();
  std::vector<double> command_times;
  std::vector<double> batch_times;
  std::vector<double> direct_times;
  std::vector<double> hand_off_times;
  std::vector<double> bare_times;
  for (int r = 0; r < rounds; ++r) {
    command_times.push_back(seconds_of(through_command));
    batch_times.push_back(seconds_of(through_batch));
    direct_times.push_back(seconds_of(direct));
    hand_off_times.push_back(seconds_of(hand_offs));
    bare_times.push_back(seconds_of(bare_loop));
  }
  const double command = median(command_times);
  const double bare = median(bare_times);
  // Each round is one interleaved pair: its own ratio, so a load on the machine falls on both.
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) ratios.push_back(command_times[r] / bare_times[r]);
  const double min_ratio = *std::min_element(ratios.begin(), ratios.end());
  std::string load;
  if (auto text = platform::read_file("/proc/loadavg"))
    load = text->substr(0, text->find(' ', text->find(' ', text->find(' ') + 1) + 1));
  std::printf("results_loading: %d result folders x %d clips, %d rounds (median)\n", folders, kClipsPerResult, rounds);
  std::printf("  through load_clip_results: %8.3f s  (%.1f us per result, %zu answer bytes)\n", command,
              command * 1e6 / folders, command_bytes);
  std::printf("  bare read + parse loop:    %8.3f s  (%.1f us per result)\n", bare, bare * 1e6 / folders);
  std::printf("  ratio command / bare:      %8.2f  (per round: min %.2f, median %.2f; load average %s)\n",
              command / bare, min_ratio, median(ratios), load.c_str());

  std::vector<double> batch_ratios;
  for (int r = 0; r < rounds; ++r) batch_ratios.push_back(batch_times[r] / bare_times[r]);
  const double batch = median(batch_times);
  std::printf("  one load_clip_results_batch: %6.3f s  (%.1f us per result, %zu answer bytes)\n", batch,
              batch * 1e6 / folders, batch_bytes);
  std::printf("  ratio batch / bare:        %8.2f  (per round: min %.2f, median %.2f)\n", batch / bare,
              *std::min_element(batch_ratios.begin(), batch_ratios.end()), median(batch_ratios));

  std::vector<double> direct_ratios;
  for (int r = 0; r < rounds; ++r) direct_ratios.push_back(direct_times[r] / bare_times[r]);
  const double alone = median(direct_times);
  std::printf("  load_clip_results alone:   %8.3f s  (%.1f us per result; no dispatcher)\n", alone,
              alone * 1e6 / folders);
  std::printf("  ratio alone / bare:        %8.2f  (per round: min %.2f, median %.2f)\n", alone / bare,
              *std::min_element(direct_ratios.begin(), direct_ratios.end()), median(direct_ratios));

  std::vector<double> hand_off_ratios;
  for (int r = 0; r < rounds; ++r) hand_off_ratios.push_back(hand_off_times[r] / bare_times[r]);
  const double hand_off = median(hand_off_times);
  std::printf("  hand-offs alone:           %8.3f s  (%.1f us per call; a command doing nothing)\n", hand_off,
              hand_off * 1e6 / folders);
  std::printf("  ratio hand-offs / bare:    %8.2f  (per round: min %.2f, median %.2f)\n", hand_off / bare,
              *std::min_element(hand_off_ratios.begin(), hand_off_ratios.end()), median(hand_off_ratios));

  std::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
