#include "tools/narration.hpp"

#include <array>
#include <thread>

#include "app/ai_config.hpp"
#include "processing/worker_json_output.hpp"

namespace tarvoni::tools {

namespace {

template <std::size_t N>
bool one_of(const std::string& value, const std::array<std::string_view, N>& allowed) {
  for (std::string_view option : allowed)
    if (option == value) return true;
  return false;
}

// Reads the pipe to its end, keeping the first `keep` bytes. `failed` tells whether a read failed.
struct CappedRead {
  std::string kept;
  bool failed = false;
};

CappedRead read_capped(platform::ReadPipe pipe, std::size_t keep) {
  CappedRead result;
  char buffer[16 * 1024];
  for (;;) {
    auto count = pipe.read(buffer, sizeof buffer);
    if (!count) {
      result.failed = true;
      break;
    }
    if (*count == 0) break;
    if (result.kept.size() < keep) result.kept.append(buffer, std::min(*count, keep - result.kept.size()));
  }
  pipe.close();
  return result;
}

void end_process(platform::Process& process) {
  (void)process.terminate();
  (void)process.wait();
}

}  // namespace

Status validate_narration_test(const std::string& engine, const std::string& voice, const std::string& language) {
  constexpr std::array<std::string_view, 3> kEngines = {"provider", "windows", "edge"};
  constexpr std::array<std::string_view, 2> kVoices = {"male", "female"};
  constexpr std::array<std::string_view, 2> kLanguages = {"id", "en"};
  if (one_of(engine, kEngines) && one_of(voice, kVoices) && one_of(language, kLanguages)) return {};
  return fail(std::string(kNarrationChoiceInvalid));
}

Result<Json> run_narration_test(platform::ProcessOptions command, const std::optional<Json>& ai_config,
                                const NarrationLimits& limits) {
  if (ai_config) command.argv.emplace_back("--ai-config-stdin");
  command.stdin_mode = platform::Stdio::Pipe;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  command.kill_on_close = true;

  auto process = platform::start_process(command);
  if (!process) return fail("Worker uji suara tidak dapat dimulai.");
  auto job = processing::assign_worker_job_object(*process);
  if (!job) {
    end_process(*process);
    return fail(std::move(job).error());
  }
  if (auto input = process->take_stdin()) {
    if (ai_config && !input->write_all(to_compact_json(*ai_config) + "\n")) {
      end_process(*process);
      return fail("Konfigurasi AI gagal dikirim ke worker uji suara.");
    }
    input->close();
  }
  auto output = process->take_stdout();
  auto errors = process->take_stderr();
  if (!output || !errors) return fail("Keluaran uji suara tidak tersedia.");

  CappedRead out_read;
  CappedRead err_read;
  std::thread out_reader([&out_read, pipe = std::move(*output), keep = limits.stdout_kept]() mutable {
    out_read = read_capped(std::move(pipe), keep);
  });
  std::thread err_reader([&err_read, pipe = std::move(*errors), keep = limits.stderr_kept]() mutable {
    err_read = read_capped(std::move(pipe), keep);
  });

  const auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
  std::optional<platform::ExitStatus> exit;
  bool timed_out = false;
  for (;;) {
    auto state = process->try_wait();
    if (!state) {
      timed_out = true;
      break;
    }
    if (*state) {
      exit = **state;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(limits.poll_interval);
  }
  if (timed_out) end_process(*process);
  // Ends whatever the worker started, which could otherwise hold the pipes open.
  job->close();
  out_reader.join();
  err_reader.join();

  if (out_read.failed) return fail("Hasil uji suara tidak dapat dibaca.");
  if (timed_out) return fail("Uji suara melewati batas waktu. Periksa koneksi lalu coba lagi.");
  if (!exit || !exit->success()) return fail("Worker uji suara berhenti sebelum memberikan hasil.");
  auto value = processing::parse_worker_json_output(out_read.kept, "");
  if (!value) return fail("Hasil uji suara tidak valid.");
  if (!value->is_object()) return fail("Hasil uji suara tidak valid.");
  auto success = value->find("success");
  if (success == value->end() || !success->is_boolean()) return fail("Hasil uji suara tidak valid.");
  return std::move(*value);
}

Result<Json> test_narration(app::AppHandle& app, const std::string& engine, const std::string& voice,
                            const std::string& language, const processing::WorkerSearch& search,
                            const NarrationLimits& limits) {
  auto worker = TRY(processing::worker_command(app, search));
  platform::ProcessOptions command = std::move(worker.command);
  command.argv.insert(command.argv.end(), {"--test-narration", "--narration-engine", engine, "--narration-voice", voice,
                                           "--narration-language", language});
  if (auto ffprobe = processing::find_resource_tool(app, processing::kFfprobeToolName, search)) {
    command.argv.emplace_back("--ffprobe");
    command.argv.push_back(ffprobe->string());
  }
  if (worker.working_dir) command.working_dir = *worker.working_dir;
  std::optional<Json> ai_config;
  if (engine == "provider") {
    Json stored = app::worker_ai_config(app);
    if (stored.is_object()) ai_config = std::move(stored);
  }
  return run_narration_test(std::move(command), ai_config, limits);
}

}  // namespace tarvoni::tools
