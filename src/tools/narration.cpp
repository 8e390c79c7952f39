/*
 * Tries out a narration voice by running the worker once and turns the outcome into either one
 * JSON object or a message for the user. test_narration builds the command line and picks the AI
 * configuration, then hands both to run_narration_test, which feeds the configuration over
 * standard input and checks the answer. The three choices are checked only by
 * validate_narration_test, which test_narration does not call, so a caller has to run it first.
 */
#include "tools/narration.hpp"

#include <array>

#include "app/ai_config.hpp"
#include "contract/worker_request.hpp"
#include "processing/worker_json_output.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::tools {

namespace {

template <std::size_t N>
bool one_of(const std::string& value, const std::array<std::string_view, N>& allowed) {
  for (std::string_view option : allowed)
    if (option == value) return true;
  return false;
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
  // The switch and the input go together: without a configuration the switch is left out and the
  // input stays empty. The configuration travels as one compact line ended by a newline, so it
  // never appears among the arguments.
  if (ai_config) command.argv.emplace_back("--ai-config-stdin");
  const std::string input = ai_config ? to_compact_json(*ai_config) + "\n" : std::string();
  const processing::OnceRun run = processing::run_worker_once(std::move(command), {.stdin_bytes = input,
                                                                                   .time_limit = limits.time_limit,
                                                                                   .stdout_kept = limits.stdout_kept,
                                                                                   .stderr_kept = limits.stderr_kept});
  // A fault is looked at before the exit status, because a run that never started or was cut off
  // has no result worth judging.
  if (run.fault) {
    switch (*run.fault) {
      case processing::RunFault::Start:
        return fail("Worker uji suara tidak dapat dimulai.");
      case processing::RunFault::Input:
        return fail("Konfigurasi AI gagal dikirim ke worker uji suara.");
      case processing::RunFault::Read:
        return fail("Hasil uji suara tidak dapat dibaca.");
      case processing::RunFault::TimedOut:
        return fail("Uji suara melewati batas waktu. Periksa koneksi lalu coba lagi.");
    }
  }
  // A failing exit status wins over the output: even a complete JSON object is dropped then.
  if (!run.output.status.success()) return fail("Worker uji suara berhenti sebelum memberikan hasil.");
  auto value = processing::parse_worker_json_output(run.output.stdout_bytes, "");
  if (!value) return fail("Hasil uji suara tidak valid.");
  if (!value->is_object()) return fail("Hasil uji suara tidak valid.");
  auto success = value->find("success");
  // Only the presence and type of "success" are tested, not its value: {"success": false} is
  // answered as a normal result for the caller to read.
  if (success == value->end() || !success->is_boolean()) return fail("Hasil uji suara tidak valid.");
  return std::move(*value);
}

Result<Json> test_narration(app::AppHandle& app, const std::string& engine, const std::string& voice,
                            const std::string& language, const processing::WorkerSearch& search,
                            const NarrationLimits& limits) {
  auto worker = TRY(processing::worker_command(app, search));
  contract::WorkerRequest request("--test-narration");
  request.set("--narration-engine", engine).set("--narration-voice", voice).set("--narration-language", language);
  // Optional: when ffprobe is not found the option is left out and the test still runs.
  if (auto ffprobe = processing::find_resource_tool(app, processing::kFfprobeToolName, search))
    request.set("--ffprobe", ffprobe->string());
  platform::ProcessOptions command = processing::worker_process(std::move(worker), request.to_argv());
  std::optional<Json> ai_config;
  // Other engines never read the stored configuration. When the stored value is not an object, the
  // provider test runs without one.
  if (engine == "provider") {
    Json stored = app::worker_ai_config(app);
    if (stored.is_object()) ai_config = std::move(stored);
  }
  return run_narration_test(std::move(command), ai_config, limits);
}

}  // namespace tarvoni::tools
