#pragma once
// The share of processor time that was busy since the previous sample. One sampler serves the
// whole program, so the figure is the load over the interval between two polls of the interface.
#include <cstdint>
#include <optional>
#include <utility>

#include "core/guarded.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/cpu_times.hpp"

namespace tarvoni::tools {

inline constexpr std::string_view kCpuTimesFailed = "GetSystemTimes gagal.";
inline constexpr std::string_view kCpuSamplerUnavailable = "CPU sampler unavailable.";

// Percent busy (0 to 100, one decimal, halves away from zero) between two (total, idle) samples;
// 0 without a previous sample or when the total did not advance.
double cpu_load_between(const std::optional<std::pair<std::uint64_t, std::uint64_t>>& previous, std::uint64_t total,
                        std::uint64_t idle);

class CpuSampler {
 public:
  // The load since the previous sample, storing this one; reading the previous sample and storing
  // the new one happen under one hold of the lock.
  Result<double> sample(const platform::CpuTimes& times);
  // Reads the system's times first ("GetSystemTimes gagal." when that fails, the stored sample
  // left alone).
  Result<Json> cpu_load();

  Guarded<std::optional<std::pair<std::uint64_t, std::uint64_t>>>& previous() { return previous_; }

 private:
  Guarded<std::optional<std::pair<std::uint64_t, std::uint64_t>>> previous_;
};

// The program's one sampler.
CpuSampler& process_cpu_sampler();

}  // namespace tarvoni::tools
