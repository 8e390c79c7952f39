/*
 * Runs the tools panel's one-shot modes straight from argv. run_tool_mode first looks for a mode
 * flag and returns nothing if there is none; otherwise parse turns argv into a ToolArguments, and
 * the mode either prints one JSON line through answer or writes a plain message through refuse.
 * Exit code 0 means done, 1 that the task was refused or failed, 2 that the arguments were wrong.
 * The GPU reports are mostly fixed values, with the CPU count, free disk space and benchmark time
 * taken on the spot.
 */
#include "worker/tool_modes.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include "platform/disk_space.hpp"
#include "worker/ai_narration.hpp"
#include "worker/capcut_draft.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

struct ToolArguments {
  std::string mode;
  std::optional<std::string> mode_value;
  std::optional<std::string> diagnostics_path;
  std::optional<std::string> engine;
  std::optional<std::string> voice;
  std::optional<std::string> language;
  bool ai_config_stdin = false;
  std::optional<std::string> clip_index;
  std::optional<std::string> draft_dir;
};

struct ModeFlag {
  std::string_view flag;
  bool takes_value;
};
// parse takes a value for a mode only when its row says true. A new row also needs its own branch
// in run_tool_mode, since whatever is not matched there is handled as the CapCut draft.
constexpr std::array kModes = {
    ModeFlag{"--diagnostics", false},      ModeFlag{"--gpu-tools", false},       ModeFlag{"--gpu-benchmark", false},
    ModeFlag{"--install-gpu-tool", true},  ModeFlag{"--remove-gpu-tool", true},  ModeFlag{"--test-narration", false},
    ModeFlag{"--capcut-draft", true},
};

// The pointer leads into the constant table, so it stays valid; null means the flag is no tool
// mode.
const ModeFlag* mode_of(std::string_view flag) {
  for (const auto& mode : kModes)
    if (mode.flag == flag) return &mode;
  return nullptr;
}

Result<ToolArguments> parse(const std::vector<std::string>& argv) {
  ToolArguments args;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string_view flag = argv[i];
    // Takes the next argument as it stands and moves i past it, so the loop does not read the
    // value as a flag. For "--clip-index 3" at i = 0, it returns "3" and leaves i at 1.
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= argv.size()) return fail("Missing value for " + std::string(flag) + ".");
      return argv[++i];
    };
    if (const ModeFlag* mode = mode_of(flag)) {
      if (!args.mode.empty()) return fail("Only one worker mode may be given (" + args.mode + " and " + std::string(flag) + ").");
      args.mode = std::string(flag);
      if (mode->takes_value) args.mode_value = TRY(value());
    } else if (flag == "--diagnostics-path") {
      args.diagnostics_path = TRY(value());
    } else if (flag == "--narration-engine") {
      args.engine = TRY(value());
    } else if (flag == "--narration-voice") {
      args.voice = TRY(value());
    } else if (flag == "--narration-language") {
      args.language = TRY(value());
    } else if (flag == "--clip-index") {
      args.clip_index = TRY(value());
    } else if (flag == "--capcut-draft-dir") {
      args.draft_dir = TRY(value());
    } else if (flag == "--ffmpeg" || flag == "--ffprobe") {
      // The value must still be consumed, or the path would come up next as an unknown argument.
      TRY(value());  // this worker's tool modes run neither
    } else if (flag == "--ai-config-stdin") {
      args.ai_config_stdin = true;
    } else if (flag == "--force") {
      // a repair is the same refusal as an installation here
    } else {
      return fail("Unknown argument: " + std::string(flag));
    }
  }
  return args;
}

int answer(std::FILE* out, const Json& value) {
  const std::string text = to_compact_json(value) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return 0;
}

// Writes plain text rather than JSON. The default code 1 is for a refused or failed task; callers
// pass 2 for bad arguments.
int refuse(std::FILE* err, const std::string& message, int code = 1) {
  std::fprintf(err, "%s\n", message.c_str());
  std::fflush(err);
  return code;
}

// Every key is present with a zero, empty or "none" value, so the report keeps its shape without a
// GPU.
Json no_gpu() {
  return Json{{"available", false}, {"name", ""},           {"vendor", "none"},
              {"utilization", 0},   {"memory_total_mb", 0}, {"memory_free_mb", 0}};
}

// Climbs from the folder until one gives a figure, so a folder not created yet reports the space
// of the disk it would land on. For "/data/jobs/new" with only "/data" present, the third try
// answers.
std::uint64_t free_space_near(const std::optional<std::string>& folder) {
  fs::path probe = folder ? fs::path(*folder) : fs::current_path();
  for (;;) {
    if (auto space = platform::free_disk_space(probe)) return *space;
    // A root is its own parent and a single relative name has none, so the climb must stop there
    // or it would never end. The 0 then means that no figure was found.
    if (!probe.has_parent_path() || probe.parent_path() == probe) return 0;
    probe = probe.parent_path();
  }
}

// Only the id, name and description vary; the rest states that the tool can be neither used nor
// downloaded.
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

Json gpu_tools_report(const ToolArguments& args) {
  const Json report = diagnostics_report(args.diagnostics_path);
  const char* runtime = std::getenv("ZEDODAVIVIR_GPU_RUNTIME_DIR");
  // The environment variable wins over the diagnostics path; with neither, the location is empty.
  // A path of "/srv/app" gives "/srv/app/gpu/runtime".
  std::string location = runtime ? runtime : (args.diagnostics_path ? (fs::path(*args.diagnostics_path) / "gpu" / "runtime").string() : "");
  Json tools = Json::array({
      tool_entry("nvidia-runtime", "NVIDIA runtime", "Pustaka CUDA untuk mempercepat analisis dan render di GPU NVIDIA."),
      tool_entry("whisper-model-small", "Whisper small", "Model transkripsi ringan."),
      tool_entry("whisper-model-medium", "Whisper medium", "Model transkripsi menengah."),
      tool_entry("whisper-model-large-v3", "Whisper large-v3", "Model transkripsi paling akurat."),
      tool_entry("voice-id-model-silero-vad", "Silero VAD", "Deteksi bagian yang berisi suara."),
      tool_entry("voice-id-model-ecapa-tdnn512", "ECAPA-TDNN", "Pengenal pembicara."),
      tool_entry("topic-embedding-model-minilm", "MiniLM", "Pengelompokan topik."),
      tool_entry("topic-embedding-model-indo-e5", "Indo E5", "Pengelompokan topik berbahasa Indonesia."),
      tool_entry("onnx-face-yunet", "YuNet", "Deteksi wajah untuk pembingkaian."),
  });
  // The GPU and disk fields repeat those of the nested report, so both places show the same
  // measurement.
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
  // volatile forces every addition to happen; otherwise the compiler could drop the loop, and the
  // time would mean nothing.
  volatile double sink = 0;
  for (int i = 1; i < 2'000'000; ++i) sink = sink + 1.0 / i;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // hardware_concurrency may return 0 when the count is unknown, so at least one core is reported.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  Json tests = Json::array({
      Json{{"id", "cpu"},
           {"name", "CPU"},
           {"backend", "cpu"},
           {"passed", true},
           {"message", "CPU siap (" + std::to_string(cores) + " inti, uji hitung " + std::to_string(elapsed.count()) + " ms)."}},
      Json{{"id", "cuda"}, {"name", "CUDA"}, {"backend", "cuda"}, {"passed", false}, {"message", kGpuToolsUnavailable}},
      Json{{"id", "nvenc"}, {"name", "NVENC"}, {"backend", "nvenc"}, {"passed", false}, {"message", kGpuToolsUnavailable}},
  });
  // The recommendation is fixed and does not depend on the measured time.
  return Json{{"tests", tests},
              {"recommended", {{"backend", "cpu"}, {"encoder", "cpu"}, {"model", "small"}, {"preset", "balanced"}}}};
}

int narration_test(const ToolArguments& args, std::FILE* in, std::FILE* out) {
  // The host writes the AI configuration line (provider engine only) and closes the input.
  std::optional<AiServiceConfig> config;
  // Without the flag nothing is read, since waiting for a line the host never writes could block.
  if (args.ai_config_stdin) config = read_ai_config_line(in);
  return answer(out, narration_test_answer(args.engine.value_or(""), args.voice.value_or(""),
                                           args.language.value_or(""), config));
}

}  // namespace

Json diagnostics_report(const std::optional<std::string>& diagnostics_path) {
  return Json{{"gpu", no_gpu()},
              {"gpus", Json::array()},
              {"speech_backend", "none"},
              {"vision_backend", "cpu"},
              {"video_encoder",
               {{"label", "CPU (libx264)"}, {"hardware", false}, {"reason", "Versi worker ini merender dengan CPU saja."}}},
              {"video_encoders", Json::array({Json{{"id", "cpu"}, {"available", true}},
                                              Json{{"id", "nvenc"}, {"available", false}},
                                              Json{{"id", "qsv"}, {"available", false}},
                                              Json{{"id", "amf"}, {"available", false}}})},
              {"cpu_count", std::max(1u, std::thread::hardware_concurrency())},
              {"disk_free_bytes", free_space_near(diagnostics_path)}};
}

std::optional<int> run_tool_mode(const std::vector<std::string>& argv, std::FILE* in, std::FILE* out, std::FILE* err) {
  bool ours = false;
  // The whole argv is searched, so the mode flag may follow its options.
  for (const auto& arg : argv) ours = ours || mode_of(arg) != nullptr;
  if (!ours) return std::nullopt;
  auto args = parse(argv);
  if (!args) return refuse(err, args.error(), 2);
  if (args->mode == "--diagnostics") return answer(out, diagnostics_report(args->diagnostics_path));
  if (args->mode == "--gpu-tools") return answer(out, gpu_tools_report(*args));
  if (args->mode == "--gpu-benchmark") return answer(out, gpu_benchmark());
  if (args->mode == "--install-gpu-tool") return refuse(err, kGpuToolsUnavailable);
  if (args->mode == "--remove-gpu-tool") return 0;  // nothing was ever installed
  if (args->mode == "--test-narration") return narration_test(*args, in, out);
  // The CapCut draft has no branch of its own above; both options must be present before they are
  // dereferenced below.
  if (!args->clip_index || !args->draft_dir) return refuse(err, "The CapCut draft needs --clip-index and --capcut-draft-dir.", 2);
  auto draft = write_capcut_draft(*args->mode_value, *args->clip_index, *args->draft_dir);
  if (!draft) return refuse(err, draft.error());
  return answer(out, *draft);
}

}  // namespace tarvoni::worker
