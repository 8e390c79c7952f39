// Loading finished results: `load_clip_results` called by name through the program's command
// dispatcher (argument decoding, the serial executor, the render root resolved and checked, every
// clip and thumbnail made canonical, the answer encoded) for each of N result folders holding a
// metadata.json of 10 clips, against reading and parsing the same files in a bare loop. Each round
// times both, one after the other; the medians are printed with their ratio (command / bare loop
// in time), with the minimum and median of the rounds' own ratios and the load average.
//
// The calls take the page's road as far as it goes without a web view: each one is made on the
// main loop (this thread owns the default main context) from the message text the page sends,
// read by the command channel's reader, and answered through the command channel's reply (the
// answer's text made on the executor, handed back through the main loop); the next call is made
// when the answer has arrived, as the page's `await` does. Left out: the web engine's own trip
// between the page process and this one, and the window's document check.
//
//   results_loading [folders] [rounds]
//   results_loading [calls] [rounds] hand-offs   (only the hand-offs, main loop and future; for a profiler)
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "states/managed_states.hpp"
#include "commands/dispatcher.hpp"
#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "results/clip_results.hpp"
#include "shell/command_answer.hpp"
#include "shell/command_message.hpp"
#include "shell/main_loop_reply.hpp"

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

// Calls made one after another from the main loop, each when the one before has been answered,
// through the command channel's reader and reply; every answer must be a success. Answers the
// bytes of all answers.
std::size_t call_from_main_loop(commands::CommandDispatcher& dispatcher, const std::vector<std::string>& messages) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::size_t next = 0;
  std::size_t bytes = 0;
  const std::string ok_prefix = std::string(shell::kCommandAnswerPrefix) + "{\"ok\":true";
  std::function<void()> call_next = [&] {
    if (next == messages.size()) {
      g_main_loop_quit(loop);
      return;
    }
    auto message = shell::parse_command_message(messages[next++]);
    if (!message) {
      std::fprintf(stderr, "%s\n", message.error().c_str());
      std::exit(1);
    }
    dispatcher.dispatch(message->command, message->args, shell::reply_on_main([&](const std::string& text) {
                          if (!text.starts_with(ok_prefix) || text.find("\"ok\":false") != std::string::npos) {
                            std::fprintf(stderr, "refused: %.300s\n", text.c_str());
                            std::exit(1);
                          }
                          bytes += text.size();
                          call_next();
                        }));
  };
  g_idle_add_once([](gpointer call) { (*static_cast<std::function<void()>*>(call))(); }, &call_next);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return bytes;
}

std::string message_text(std::string_view command, const Json& args) {
  return Json{{"command", command}, {"args", args}}.dump();
}

// CPU time of the whole process (every thread), in seconds.
double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Context switches (voluntary and involuntary) of every thread of this process, by thread id.
std::map<std::string, long> context_switches() {
  std::map<std::string, long> by_thread;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    auto text = platform::read_file(task.path() / "status");
    if (!text) continue;
    long& switches = by_thread[task.path().filename().string()];
    for (std::string_view key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      const auto at = text->find(key);
      if (at != std::string::npos) switches += std::atol(text->c_str() + at + key.size());
    }
  }
  return by_thread;
}

// The switches between two counts, of the threads present in both.
long switches_between(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
  long total = 0;
  for (const auto& [thread, switches] : after)
    if (auto it = before.find(thread); it != before.end()) total += switches - it->second;
  return total;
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
  const bool only_hand_offs = argc > 3 && std::string_view(argv[3]) == "hand-offs";
  const auto files = only_hand_offs ? std::vector<fs::path>{} : make_results(root, folders);

  BenchAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  commands::CommandDispatcher dispatcher(app, states);

  std::size_t command_bytes = 0;
  std::size_t bare_bytes = 0;
  std::vector<std::string> load_messages;
  for (const auto& file : files)
    load_messages.push_back(message_text("load_clip_results", Json{{"metadataPath", file.string()}}));
  auto through_command = [&] { command_bytes = call_from_main_loop(dispatcher, load_messages); };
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
  const std::vector<std::string> batch_message{
      message_text("load_clip_results_batch", Json{{"results", batch_request}})};
  auto through_batch = [&] { batch_bytes = call_from_main_loop(dispatcher, batch_message); };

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
  const std::vector<std::string> nothing_messages(static_cast<std::size_t>(folders),
                                                  message_text("do_nothing", Json::object()));
  auto hand_offs = [&] { call_from_main_loop(nothing_dispatcher, nothing_messages); };
  // The same with the caller waiting on a future instead of a main loop: the executor's side of
  // the hand-offs without the main loop's.
  auto hand_offs_to_thread = [&] {
    for (int i = 0; i < folders; ++i) {
      std::promise<Result<std::string>> answer;
      nothing_dispatcher.dispatch("do_nothing", Json::object(),
                                  [&](Result<std::string> value) { answer.set_value(std::move(value)); });
      if (!answer.get_future().get()) std::exit(1);
    }
  };

  if (only_hand_offs) {
    for (int r = 0; r < rounds; ++r) {
      const double loop = seconds_of(hand_offs);
      const double thread = seconds_of(hand_offs_to_thread);
      std::printf("hand-offs: main loop %.1f us, future %.1f us per call\n", loop * 1e6 / folders,
                  thread * 1e6 / folders);
    }
    fs::remove_all(home);
    return 0;
  }
  through_command();  // warm the page cache and the dispatcher
  through_batch();
  direct();
  hand_offs();
  hand_offs_to_thread();
  bare_loop();
  std::vector<double> command_times;
  std::vector<double> batch_times;
  std::vector<double> direct_times;
  std::vector<double> hand_off_times;
  std::vector<double> thread_hand_off_times;
  std::vector<double> bare_times;
  double command_cpu = 0;
  double hand_off_cpu = 0;
  for (int r = 0; r < rounds; ++r) {
    const double cpu_before = process_cpu_seconds();
    command_times.push_back(seconds_of(through_command));
    command_cpu += process_cpu_seconds() - cpu_before;
    batch_times.push_back(seconds_of(through_batch));
    direct_times.push_back(seconds_of(direct));
    const double hand_off_cpu_before = process_cpu_seconds();
    hand_off_times.push_back(seconds_of(hand_offs));
    hand_off_cpu += process_cpu_seconds() - hand_off_cpu_before;
    thread_hand_off_times.push_back(seconds_of(hand_offs_to_thread));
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
  std::printf("  CPU of the process:        %8.1f us per result\n", command_cpu * 1e6 / rounds / folders);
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

  std::printf("    CPU of the process:      %8.1f us per call\n", hand_off_cpu * 1e6 / rounds / folders);
  const double to_thread = median(thread_hand_off_times);
  std::printf("  hand-offs, caller on a future: %.3f s  (%.1f us per call; no main loop)\n", to_thread,
              to_thread * 1e6 / folders);

  // Nothing queued: the dispatchers' threads must sleep, not wake.
  const auto switches_before = context_switches();
  ::sleep(2);
  std::printf("  idle for 2 s after the rounds: %ld context switches of the process's threads\n",
              switches_between(switches_before, context_switches()));

  std::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
