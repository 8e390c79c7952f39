/*
 * Answers questions about the machine's abilities and its optional GPU tools, and hands narration
 * tests and CapCut drafts to their own modules. The GPU answers are mostly fixed, since this
 * worker computes and renders on the CPU alone. The diagnostics report is the common base: it is
 * printed by itself and also embedded in the GPU tools report. Each mode ends by printing one
 * answer or one refusal, whose result becomes its return value.
 */
#include "worker/one_shot/tool_modes.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/disk_space.hpp"
#include "worker/ai/ai_narration.hpp"
#include "worker/editor/capcut_draft.hpp"
#include "worker/protocol/one_answer.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Keeps every field present with neutral values, so a reader finds the same shape without a GPU.
Json no_gpu() {
  return Json{{"available", false}, {"name", ""},           {"vendor", "none"},
              {"utilization", 0},   {"memory_total_mb", 0}, {"memory_free_mb", 0}};
}

// Climbs from the folder towards the root until the free space of some level can be read, so a
// folder not created yet is measured by its nearest readable parent: for /data/new/diag that may
// be /data. With no folder given it starts at the current one.
std::uint64_t free_space_near(const std::optional<std::string>& folder) {
  fs::path probe = folder ? fs::path(*folder) : fs::current_path();
  for (;;) {
    if (auto space = platform::free_disk_space(probe)) return *space;
    // The root is its own parent on some paths, so comparing the two stops the loop there; 0 means
    // no level could be measured.
    if (!probe.has_parent_path() || probe.parent_path() == probe) return 0;
    probe = probe.parent_path();
  }
}

// Every tool gets the same unsupported state and the same reason; only the id, name and
// description differ. The nulls and zeros keep the fields present for a reader that expects them.
Json tool_entry(std::string_view id, std::string_view name, std::string_view description) {
  return Json{{"id", id},
              {"name", name},
              {"status", "unsupported"},
              {"recommended", false},
              {"installed", false},
              {"downloadable", false},
              {"supported", false},
              {"estimated_size_mb", 0},
              {"integrity", nullptr},
              {"version", nullptr},
              {"update_available", false},
              {"latest_version", nullptr},
              {"description", description},
              {"reason", kGpuToolsUnavailable},
              {"location", nullptr},
              {"action_url", nullptr}};
}

Json gpu_tools_report(const WorkerRequest& request) {
  const std::optional<std::string> diagnostics_path = request.value("--diagnostics-path");
  // Built once and reused below, so the GPU fields and the free space at the top level agree with
  // the nested report. A second call could measure a different amount of free space.
  const Json report = diagnostics_report(diagnostics_path);
  const char* runtime = std::getenv("ZEDODAVIVIR_GPU_RUNTIME_DIR");
  // The environment variable wins; otherwise the place is gpu/runtime under the diagnostics
  // folder, as in /data/diag/gpu/runtime for /data/diag. With neither, the location is empty.
  std::string location =
      runtime ? runtime : (diagnostics_path ? (fs::path(*diagnostics_path) / "gpu" / "runtime").string() : "");
  Json tools = Json::array({
      tool_entry("nvidia-runtime", "NVIDIA runtime",
                 "Pustaka CUDA untuk mempercepat analisis dan render di GPU NVIDIA."),
      tool_entry("whisper-model-small", "Whisper small", "Model transkripsi ringan."),
      tool_entry("whisper-model-medium", "Whisper medium", "Model transkripsi menengah."),
      tool_entry("whisper-model-large-v3", "Whisper large-v3", "Model transkripsi paling akurat."),
      tool_entry("voice-id-model-silero-vad", "Silero VAD", "Deteksi bagian yang berisi suara."),
      tool_entry("voice-id-model-ecapa-tdnn512", "ECAPA-TDNN", "Pengenal pembicara."),
      tool_entry("topic-embedding-model-minilm", "MiniLM", "Pengelompokan topik."),
      tool_entry("topic-embedding-model-indo-e5", "Indo E5", "Pengelompokan topik berbahasa Indonesia."),
      tool_entry("onnx-face-yunet", "YuNet", "Deteksi wajah untuk pembingkaian."),
  });
  return Json{{"diagnostics", report},
              {"tools", tools},
              {"gpu", report["gpu"]},
              {"gpus", report["gpus"]},
              {"all_ready", false},
              {"message", kGpuToolsUnavailable},
              {"download_location", location},
              {"disk_free_bytes", report["disk_free_bytes"]}};
}

// A short, real measurement of the one compute path this worker has.
Json gpu_benchmark() {
  const auto start = std::chrono::steady_clock::now();
  // Being volatile, each addition must really read and write the value; otherwise the compiler
  // could drop the loop, whose sum nobody uses, and the time would be meaningless.
  volatile double sink = 0;
  // Starts at 1 to avoid dividing by zero.
  for (int i = 1; i < 2'000'000; ++i) sink = sink + 1.0 / i;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // hardware_concurrency() may return 0 when the count is unknown, so at least one core is
  // reported.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The CPU test passes whatever time it took; the milliseconds, cut to a whole number, appear
  // only in its message.
  Json tests = Json::array({
      Json{{"id", "cpu"},
           {"name", "CPU"},
           {"backend", "cpu"},
           {"passed", true},
           {"message",
            "CPU siap (" + std::to_string(cores) + " inti, uji hitung " + std::to_string(elapsed.count()) + " ms)."}},
      Json{{"id", "cuda"}, {"name", "CUDA"}, {"backend", "cuda"}, {"passed", false}, {"message", kGpuToolsUnavailable}},
      Json{{"id", "nvenc"},
           {"name", "NVENC"},
           {"backend", "nvenc"},
           {"passed", false},
           {"message", kGpuToolsUnavailable}},
  });
  return Json{{"tests", tests},
              {"recommended", {{"backend", "cpu"}, {"encoder", "cpu"}, {"model", "small"}, {"preset", "balanced"}}}};
}

}  // namespace

// Only the processor count and the free disk space are read from the machine. The encoder list
// names the hardware encoders too, marked unavailable, so a reader can tell them from unknown
// ones.
Json diagnostics_report(const std::optional<std::string>& diagnostics_path) {
  return Json{
      {"gpu", no_gpu()},
      {"gpus", Json::array()},
      {"speech_backend", "none"},
      {"vision_backend", "cpu"},
      {"video_encoder",
       {{"label", "CPU (libx264)"}, {"hardware", false}, {"reason", "Versi worker ini merender dengan CPU saja."}}},
      {"video_encoders",
       Json::array({Json{{"id", "cpu"}, {"available", true}}, Json{{"id", "nvenc"}, {"available", false}},
                    Json{{"id", "qsv"}, {"available", false}}, Json{{"id", "amf"}, {"available", false}}})},
      {"cpu_count", std::max(1u, std::thread::hardware_concurrency())},
      {"disk_free_bytes", free_space_near(diagnostics_path)}};
}

int run_diagnostics(const WorkerRequest& request, std::FILE* out) {
  return print_answer(out, diagnostics_report(request.value("--diagnostics-path")));
}

int run_gpu_tools(const WorkerRequest& request, std::FILE* out) { return print_answer(out, gpu_tools_report(request)); }

int run_gpu_benchmark(std::FILE* out) { return print_answer(out, gpu_benchmark()); }

// Refuses whichever tool was asked for, with the same reason the tools report gives for each
// entry.
int run_install_gpu_tool(std::FILE* err) { return print_refusal(err, kGpuToolsUnavailable); }

int run_test_narration(const WorkerRequest& request, std::FILE* in, std::FILE* out) {
  // The host writes the AI configuration line (provider engine only) and closes the input.
  std::optional<AiServiceConfig> config;
  // The input is read only when the option announces a line. Reading without it could wait on a
  // host that sends nothing; config then stays empty.
  if (request.has("--ai-config-stdin")) config = read_ai_config_line(in);
  return print_answer(out, narration_test_answer(request.value("--narration-engine").value_or(""),
                                                 request.value("--narration-voice").value_or(""),
                                                 request.value("--narration-language").value_or(""), config));
}

int run_capcut_draft(const WorkerRequest& request, std::FILE* out, std::FILE* err) {
  const auto clip_index = request.value("--clip-index");
  const auto draft_dir = request.value("--capcut-draft-dir");
  // Exit code 2 marks a bad command line, unlike a draft that could not be written.
  if (!clip_index || !draft_dir)
    return print_refusal(err, "The CapCut draft needs --clip-index and --capcut-draft-dir.", 2);
  // The value of the mode option itself is the first argument, so the request must carry one when
  // this mode is chosen. The clip index is passed on as given, without being checked here.
  auto draft = write_capcut_draft(*request.mode_value(), *clip_index, *draft_dir);
  if (!draft) return print_refusal(err, draft.error());
  return print_answer(out, *draft);
}

}  // namespace tarvoni::worker
