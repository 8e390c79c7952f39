#pragma once
#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

// System-wide CPU times in clock ticks since boot, from the first line of /proc/stat.
// kernel includes idle, as GetSystemTimes reports it.
struct CpuTimes {
  std::uint64_t idle = 0;
  std::uint64_t kernel = 0;
  std::uint64_t user = 0;
};

Result<CpuTimes> read_cpu_times();
// The parsing step on its own (the text of /proc/stat), for tests.
Result<CpuTimes> parse_proc_stat(std::string_view text);

}  // namespace tarvoni::platform
