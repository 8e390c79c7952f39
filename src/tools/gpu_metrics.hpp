#pragma once
// The current figures of every NVIDIA GPU, read from one run of nvidia-smi per call.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::tools {

inline constexpr std::string_view kNvidiaSmiProgram = "nvidia-smi";
inline constexpr std::string_view kGpuMetricsNoDevices = "GPU metrics returned no devices.";

// One GPU record from one CSV line of the query (nine fields in query order); nothing for a line
// with fewer than nine fields. Members in sorted order: available, driver_version,
// encoder_utilization, index, memory_free_mb, memory_total_mb, name, power_w, temperature_c,
// utilization, vendor.
std::optional<Json> parse_gpu_line(std::string_view line);

// {"gpu": first record, "gpus": all records} from nvidia-smi's standard output (invalid UTF-8
// replaced), or kGpuMetricsNoDevices.
Result<Json> parse_gpu_metrics(std::string_view stdout_bytes);

// Runs nvidia-smi (found on PATH) to its end: "GPU metrics unavailable: <error>" when it cannot
// start, its trimmed standard error when it fails, else the parsed metrics.
Result<Json> get_gpu_metrics();

// The field rules, for tests: a whole number truncated into 0 .. 2^64-1 (0 for text that is no
// number, negative or NaN), and a decimal that is null when not finite (0.0 for no number).
std::uint64_t whole_number_field(std::string_view text);
Json decimal_field(std::string_view text);

}  // namespace tarvoni::tools
