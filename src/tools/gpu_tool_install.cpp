#include "tools/gpu_tool_install.hpp"

#include <array>
#include <atomic>
#include <future>
#include <thread>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "core/utf8.hpp"
#include "processing/pipe_drain.hpp"
#include "processing/process_registry.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::tools {

namespace {

constexpr std::array<std::string_view, 9> kGpuToolIds = {
    "nvidia-runtime",
    "whisper-model-small",
    "whisper-model-medium",
    "whisper-model-large-v3",
    "voice-id-model-silero-vad",
    "voice-id-model-ecapa-tdnn512",
    "topic-embedding-model-minilm",
    "topic-embedding-model-indo-e5",
    "onnx-face-yunet",
};

std::atomic<std::uint64_t> next_ticket{1};

// The installation's place in GpuTaskState, taken in the same hold of the lock that found it free.
// Whatever way the installation ends, its record leaves the state (closing the job handle, which
// ends the worker) unless cancel_gpu_tool has already taken it.
class Reservation {
 public:
  Reservation(GpuTaskState& state, std::uint64_t ticket) : state_(state), ticket_(ticket) {}
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  ~Reservation() { (void)take(); }

  // The record, when this installation still owns it; nothing when it was cancelled. Fails on a
  // broken lock.
  Result<std::optional<GpuInstallation>> take() {
    auto held = state_.installation.lock();
    if (!held) return fail(std::string(kGpuTaskStateUnavailable));
    if (!**held || (**held)->ticket != ticket_) return std::optional<GpuInstallation>();
    std::optional<GpuInstallation> taken = std::move(**held);
    (*held)->reset();
    return taken;
  }

  // Puts the running worker into the record; false when the record is gone (cancelled).
  Result<bool> attach(platform::Process& process, platform::JobHandle& job) {
    auto held = state_.installation.lock();
    if (!held) return fail(std::string(kGpuTaskStateUnavailable));
    if (!**held || (**held)->ticket != ticket_) return false;
    (**held)->process.emplace(std::move(process));
    (**held)->job = std::move(job);
    return true;
  }

 private:
  GpuTaskState& state_;
  std::uint64_t ticket_;
};

void end_process(platform::Process& process) {
  (void)process.terminate();
  (void)process.wait();
}

// The standard error read to its end on a thread of its own; the thread owns the pipe, so it can
// be left running (it ends with the worker) when the installation answers without the text.
std::shared_future<std::string> drain_in_background(platform::ReadPipe pipe) {
  std::promise<std::string> promise;
  std::shared_future<std::string> text = promise.get_future().share();
  std::thread([pipe = std::move(pipe), promise = std::move(promise)]() mutable {
    promise.set_value(processing::drain_pipe_text(std::move(pipe)));
  }).detach();
  return text;
}

}  // namespace

bool is_gpu_tool_id(std::string_view id) {
  for (std::string_view known : kGpuToolIds)
    if (known == id) return true;
  return false;
}

Result<bool> gpu_install_busy(GpuTaskState& gpu_state) {
  auto held = gpu_state.installation.lock();
  if (!held) return fail(std::string(kGpuTaskStateUnavailable));
  return (*held)->has_value();
}

Status relay_gpu_tool_progress(app::AppHandle& app, platform::ReadPipe& output) {
  platform::LineReader lines(output);
  for (;;) {
    auto line = TRY(lines.next());
    if (!line) break;
    if (!is_valid_utf8(*line)) return fail("stream did not contain valid UTF-8");
    auto value = parse_json_reporting(*line);
    if (!value) return fail("Progress pemasangan GPU tidak valid.");
    TRY_STATUS(app.emit_all(kGpuToolProgressEvent, *value));
  }
  output.close();
  return {};
}

Status install_gpu_tool(const GpuToolContext& context, const std::string& tool_id, bool force) {
  if (!is_gpu_tool_id(tool_id)) return fail("Tool GPU tidak dikenal.");
  if (TRY(processing::worker_busy(context.worker_state)))
    return fail("Tunggu proses video selesai sebelum memasang tool GPU.");

  // The busy test and the claim are one step under one lock.
  const std::uint64_t ticket = next_ticket.fetch_add(1);
  {
    auto held = context.gpu_state.installation.lock();
    if (!held) return fail(std::string(kGpuTaskStateUnavailable));
    if ((*held)->has_value()) return fail(std::string(kGpuInstallOtherRunning));
    (*held)->emplace(GpuInstallation{tool_id, ticket, std::nullopt, {}});
  }
  Reservation reservation(context.gpu_state, ticket);

  auto registered = TRY(processing::guard_processing(context.processing, "gpu-install:" + tool_id));
  const auto data_dir = TRY(app::app_data_dir_path());
  auto worker = TRY(processing::worker_command(context.app, context.search));

  contract::WorkerRequest install("--install-gpu-tool", tool_id);
  install.set("--diagnostics-path", data_dir.string()).set_switch("--force", force);
  platform::ProcessOptions options = processing::worker_process(std::move(worker), install.to_argv());
  app::gpu_runtime_dir(options, data_dir);

  (void)context.app.emit_all(kGpuToolProgressEvent,
                             Json{{"message", "Memulai worker GPU..."}, {"progress", 0.5}, {"tool_id", tool_id}});

  auto started = TRY(processing::start_worker(std::move(options), "Tidak dapat memulai pemasangan GPU: "));
  auto output = started.process.take_stdout();
  if (!output) return fail("Progress pemasangan GPU tidak tersedia.");
  auto errors = started.process.take_stderr();
  if (!errors) return fail("Log pemasangan GPU tidak tersedia.");

  // Kept here until attached: a failure below drops the job handle, which ends the worker.
  if (!TRY(reservation.attach(started.process, started.job))) {
    // Cancelled while the worker was being prepared.
    processing::end_started_worker(started);
    return fail(std::string(kGpuInstallCancelled));
  }

  auto error_text = drain_in_background(std::move(*errors));
  const Status relayed = relay_gpu_tool_progress(context.app, *output);

  auto record = TRY(reservation.take());
  if (!record) return fail(std::string(kGpuInstallCancelled));
  platform::Process& running = *record->process;
  if (!relayed) {
    end_process(running);
    return fail(relayed.error());
  }
  const auto status = TRY(running.wait());
  const std::string log = error_text.get();
  if (status.success()) return {};
  return fail(processing::failed_run_message(log, "Pemasangan tool GPU gagal."));
  // The record (its job handle) and the registry label are dropped on the way out.
}

Result<std::string> cancel_gpu_tool(GpuTaskState& gpu_state) {
  std::optional<GpuInstallation> taken;
  {
    auto held = gpu_state.installation.lock();
    if (!held) return fail(std::string(kGpuTaskStateUnavailable));
    taken = std::move(**held);
    (*held)->reset();
  }
  if (!taken) return std::string();
  if (taken->process) end_process(*taken->process);
  return taken->tool_id;  // dropping the record closes its job handle
}

Status remove_gpu_tool(app::AppHandle& app, processing::WorkerState& worker_state, GpuTaskState& gpu_state,
                       const std::string& tool_id, const processing::WorkerSearch& search) {
  constexpr std::string_view kBusy = "Tunggu proses aktif selesai sebelum menghapus tool GPU.";
  if (TRY(processing::worker_busy(worker_state))) return fail(std::string(kBusy));
  if (TRY(gpu_install_busy(gpu_state))) return fail(std::string(kBusy));
  if (!is_gpu_tool_id(tool_id)) return fail("Tool GPU tidak dapat dihapus.");
  const auto data_dir = TRY(app::app_data_dir_path());
  auto worker = TRY(processing::worker_command(app, search));

  // A one-shot run: under its time limit, and ended with the program.
  contract::WorkerRequest removal("--remove-gpu-tool", tool_id);
  removal.set("--diagnostics-path", data_dir.string());
  const processing::OnceRun run =
      processing::run_worker_once(processing::worker_process(std::move(worker), removal.to_argv()));
  if (run.fault) return fail(run.fault_text);
  if (run.output.status.success()) return {};
  return fail(processing::failed_run_message(run.output.stderr_bytes, ""));
}

}  // namespace tarvoni::tools
