/*
 * Turns running totals of processor time into a percentage by comparing each reading with the one
 * stored before it. The first reading has nothing to compare with and answers 0.
 */
#include "tools/cpu_load.hpp"

#include <algorithm>
#include <cmath>

namespace tarvoni::tools {

double cpu_load_between(const std::optional<std::pair<std::uint64_t, std::uint64_t>>& previous, std::uint64_t total,
                        std::uint64_t idle) {
  // Also guards the unsigned subtraction and the division below.
  if (!previous || total <= previous->first) return 0;
  const std::uint64_t d_total = total - previous->first;
  const std::uint64_t d_idle = idle >= previous->second ? idle - previous->second : 0;
  const std::uint64_t busy = d_idle > d_total ? 0 : d_total - d_idle;
  const double load = std::min(static_cast<double>(busy) / static_cast<double>(d_total) * 100.0, 100.0);
  // Total 1000 to 1300 and idle 800 to 900 give 200 busy of 300, so 66.7.
  return std::round(load * 10) / 10;
}

Result<double> CpuSampler::sample(const platform::CpuTimes& times) {
  auto held = previous_.lock();
  if (!held) return fail(std::string(kCpuSamplerUnavailable));
  // Idle is not added, as the formula takes it to be part of this total.
  const std::uint64_t total = times.kernel + times.user;
  const double load = cpu_load_between(**held, total, times.idle);
  **held = std::make_pair(total, times.idle);
  return load;
}

Result<Json> CpuSampler::cpu_load() {
  auto times = platform::read_cpu_times();
  if (!times) return fail(std::string(kCpuTimesFailed));
  const double load = TRY(sample(*times));
  return Json{{"cpu", load}};
}

CpuSampler& process_cpu_sampler() {
  static CpuSampler sampler;
  return sampler;
}

}  // namespace tarvoni::tools
