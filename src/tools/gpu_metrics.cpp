/*
 * Runs nvidia-smi once and turns its CSV answer into JSON: the output is cut into lines, each line
 * into trimmed fields, and each field is read by its position. The query's field order and the
 * indexes in the line parser must therefore change together. An unusable figure becomes 0 or null
 * and a short line is dropped, so neither costs the other GPUs their records.
 */
#include "tools/gpu_metrics.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/utf8.hpp"
#include "platform/process.hpp"

namespace tarvoni::tools {

namespace {

// Equals the number of names in the query sent by get_gpu_metrics.
constexpr int kFieldCount = 9;

// The text as a floating-point number, the whole text or nothing. Accepts a leading "+" and the
// written forms of infinity and NaN, as nvidia-smi's numbers never need more.
std::optional<double> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this, "+-5" would lose its plus and be read as -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that does not fit, so "12 W" ends early and is refused. A
  // number too large for a double is refused too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The views point into the caller's line, which must outlive them. An empty line still gives one
// empty field.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(
        trim_unicode(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace

// "87.9" gives 87, "[N/A]" gives 0, and infinity gives the largest value.
std::uint64_t whole_number_field(std::string_view text) {
  const auto value = parse_float(trim_unicode(text));
  if (!value || std::isnan(*value) || *value <= 0) return 0;
  // 2^64 exactly is the first double above the largest u64.
  if (*value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  // Converting a double outside the target's range is undefined, so the checks above must come
  // first.
  return static_cast<std::uint64_t>(*value);
}

Json decimal_field(std::string_view text) {
  const auto value = parse_float(trim_unicode(text));
  if (!value) return 0.0;
  // JSON has no number for infinity or NaN.
  if (!std::isfinite(*value)) return nullptr;
  return *value;
}

std::optional<Json> parse_gpu_line(std::string_view line) {
  const auto fields = split_fields(line);
  if (fields.size() < kFieldCount) return std::nullopt;
  Json record = Json::object();
  record["available"] = true;
  record["driver_version"] = std::string(fields[8]);
  record["encoder_utilization"] = whole_number_field(fields[5]);
  record["index"] = whole_number_field(fields[0]);
  record["memory_free_mb"] = whole_number_field(fields[3]);
  record["memory_total_mb"] = whole_number_field(fields[2]);
  record["name"] = std::string(fields[1]);
  record["power_w"] = decimal_field(fields[7]);
  record["temperature_c"] = whole_number_field(fields[6]);
  record["utilization"] = whole_number_field(fields[4]);
  record["vendor"] = "nvidia";
  return record;
}

Result<Json> parse_gpu_metrics(std::string_view stdout_bytes) {
  const std::string text = utf8_lossy(stdout_bytes);
  Json gpus = Json::array();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto record = parse_gpu_line(line)) gpus.push_back(std::move(*record));
    // Steps past the newline; after a last line without one, `start` lies beyond the end and the
    // loop stops.
    start = end + 1;
  }
  if (gpus.empty()) return fail(std::string(kGpuMetricsNoDevices));
  Json result = Json::object();
  // Copied before the next line moves the array away.
  result["gpu"] = gpus.front();
  result["gpus"] = std::move(gpus);
  return result;
}

Result<Json> get_gpu_metrics() {
  platform::ProcessOptions options;
  // The format options leave out the header row and the units, so figures arrive as bare numbers
  // that the strict parser accepts.
  options.argv = {std::string(kNvidiaSmiProgram),
                  "--query-gpu=index,name,memory.total,memory.free,utilization.gpu,utilization.encoder,"
                  "temperature.gpu,power.draw,driver_version",
                  "--format=csv,noheader,nounits"};
  auto output = platform::run_to_end(std::move(options));
  if (!output) return fail(output.error().context("GPU metrics unavailable: "));
  // The trimmed text may point into a temporary, so it is copied within the same expression.
  if (!output->status.success()) return fail(std::string(trim_unicode(utf8_lossy(output->stderr_bytes))));
  return parse_gpu_metrics(output->stdout_bytes);
}

}  // namespace tarvoni::tools
