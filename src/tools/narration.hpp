#pragma once
// The narration voice test: the worker run once in its voice-test mode with the user's engine,
// voice and language, bounded in time and in the output kept, and judged only by a boolean
// "success" in its result object.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::tools {

inline constexpr std::string_view kNarrationChoiceInvalid = "Pilihan uji suara tidak valid.";
inline constexpr std::string_view kNarrationTaskFailed = "Uji suara tidak dapat diselesaikan.";

// Fixed in the program; tests shorten the time limit.
struct NarrationLimits {
  std::size_t stdout_kept = 3'000'000;
  std::size_t stderr_kept = 16'384;
  std::chrono::milliseconds time_limit{240'000};
};

// engine "provider" | "windows" | "edge", voice "male" | "female", language "id" | "en", exactly.
Status validate_narration_test(const std::string& engine, const std::string& voice, const std::string& language);

// Starts the prepared command (its arguments complete but for "--ai-config-stdin"), hands it the AI
// configuration on standard input when there is one, runs it once (the worker runner's one-answer
// form) until it ends or the time limit passes, and answers its result object. Both output streams
// are read to their end while the worker runs, so a worker that writes more than is kept never
// stalls on a full pipe; only the first bytes up to each cap are kept.
Result<Json> run_narration_test(platform::ProcessOptions command, const std::optional<Json>& ai_config,
                                const NarrationLimits& limits = {});

// The blocking body of the command: the worker's command line for the three choices, the AI
// configuration when the engine is "provider", and the run.
Result<Json> test_narration(app::AppHandle& app, const std::string& engine, const std::string& voice,
                            const std::string& language, const processing::WorkerSearch& search = {},
                            const NarrationLimits& limits = {});

}  // namespace tarvoni::tools
