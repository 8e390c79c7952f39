// System-wide CPU times from the first ("cpu") line of /proc/stat, in clock ticks:
//   cpu user nice system idle iowait irq softirq steal guest guest_nice
// Mapped to the Windows counters as: idle = idle + iowait; kernel = system + irq + softirq + idle
// (kernel time includes idle there); user = user + nice. steal and the guest columns are left
// out (guest time is already counted in user).
#include "platform/cpu_times.hpp"

#include <cstdio>
#include <sstream>
#include <tuple>
#include <string>

#include "platform/atomic_file.hpp"

namespace tarvoni::platform {

Result<CpuTimes> parse_proc_stat(std::string_view text) {
  const std::string first_line(text.substr(0, text.find('\n')));
  std::istringstream fields(first_line);
  std::string label;
  fields >> label;
  if (label != "cpu") return fail("unexpected /proc/stat format");
  std::uint64_t values[7] = {};
  for (auto& value : values) {
    if (!(fields >> value)) return fail("unexpected /proc/stat format");
  }
  const auto [user, nice, system, idle, iowait, irq, softirq] =
      std::tuple(values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
  CpuTimes times;
  times.idle = idle + iowait;
  times.kernel = system + irq + softirq + idle + iowait;
  times.user = user + nice;
  return times;
}

Result<CpuTimes> read_cpu_times() {
  auto text = TRY(read_file("/proc/stat"));
  return parse_proc_stat(text);
}

}  // namespace tarvoni::platform
