#pragma once
// The compatibility probe (--multistream-compatibility): how many live streams this machine
// watches safely, measured. A short real benchmark makes three seconds of 720p video with sound
// and then runs the manager's kind of work on it on one processor core (decode, scale down,
// encode); how many times faster than real time that ran is the proxy figure. With the number
// of cores and the current load it gives the verdict the multi-stream page shows.
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

struct CapacityInputs {
  unsigned cores = 1;
  double proxy_realtime = 0;  // times real time, on one core
  double load = 0;            // the system's one-minute load average
  std::string encoder = "libx264";
};

// The probe's answer: overall (verdict text), safe_capacity, maximum_tested_capacity,
// current_available_capacity, cpu_cores, basis, and benchmark {hardware_encode, encoder, gpu
// {available, name}, proxy_realtime}.
Json capacity_verdict(const CapacityInputs& inputs);

// Runs the benchmark in a private folder of its own made inside `work_parent` and removed
// afterwards; answers the proxy figure.
Result<double> measure_proxy_realtime(ToolRunner& runner, const std::string& ffmpeg,
                                      const std::filesystem::path& work_parent);

// The one-minute load average, 0 when it cannot be read.
double current_load_average();

}  // namespace tarvoni::worker
