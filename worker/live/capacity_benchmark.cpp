/*
 * Estimates how many live streams this machine can handle from the speed of one single-threaded
 * proxy encode. The measured speed, the core count and the load average come together in
 * `CapacityInputs`, from which the verdict is computed without running any tool. The load lowers
 * only the currently available figure, not the safe or maximum one.
 */
#include "worker/live/capacity_benchmark.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/private_folder.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Keep this a whole number: ffmpeg gets it cast to int, while the speed is computed from the
// uncast value.
constexpr double kSampleSeconds = 3;
// One watched stream at real time, plus room for its highlight clips, takes this share of one
// core's proxy speed.
constexpr double kCoreShareOfStream = 2;
// A proxy faster than this adds no capacity: the network and the disk limit first.
constexpr double kProxyCeiling = 4;
constexpr unsigned kMostStreams = 16;

std::string verdict_text(unsigned safe) {
  if (safe >= 6) return "Sangat baik";
  if (safe >= 3) return "Baik";
  if (safe >= 2) return "Cukup";
  return "Terbatas";
}

}  // namespace

Json capacity_verdict(const CapacityInputs& inputs) {
  const unsigned cores = std::max(1u, inputs.cores);
  const double proxy = std::clamp(inputs.proxy_realtime, 0.0, kProxyCeiling);
  // For example, 8 cores at 3.0× give 8 * 3.0 / 2 = 12 streams, of which floor(12 * 0.75) = 9 are
  // safe. Even a very slow machine reports one stream.
  const unsigned maximum = std::clamp(
      static_cast<unsigned>(std::floor(static_cast<double>(cores) * proxy / kCoreShareOfStream)), 1u, kMostStreams);
  // A quarter of the tested figure stays free for the rest of the machine.
  const unsigned safe = std::max(1u, static_cast<unsigned>(std::floor(maximum * 0.75)));
  // Load per core counts as the busy share: a load of 2 on 8 cores is 0.25, so 9 safe streams
  // leave floor(6.75) = 6. Unlike the safe figure, this one can reach 0.
  const double busy = std::clamp(inputs.load / cores, 0.0, 1.0);
  const auto available = static_cast<unsigned>(std::floor(safe * (1.0 - busy)));
  char basis[160];
  std::snprintf(basis, sizeof basis, "Benchmark CPU: proxy 720p %.1f× realtime per core, %u core.",
                inputs.proxy_realtime, cores);
  return {{"overall", verdict_text(safe)},
          {"safe_capacity", safe},
          {"maximum_tested_capacity", maximum},
          {"current_available_capacity", available},
          {"cpu_cores", cores},
          {"basis", basis},
          {"benchmark",
           {{"hardware_encode", false},
            {"encoder", inputs.encoder},
            {"gpu", {{"available", false}, {"name", nullptr}}},
            {"proxy_realtime", std::round(inputs.proxy_realtime * 100) / 100}}}};
}

Result<double> measure_proxy_realtime(ToolRunner& runner, const std::string& ffmpeg, const fs::path& work_parent) {
  auto work = platform::PrivateFolder::make_in(work_parent, "tarvoni-capacity-");
  if (!work) return fail(work.error().context("Folder benchmark tidak dapat dibuat: "));
  const fs::path sample = work->path() / "sample.ts";
  const std::string seconds = std::to_string(static_cast<int>(kSampleSeconds));
  // The test clip is made before the clock starts, so its own encoding does not count towards the
  // speed.
  auto made = runner.run({ffmpeg,         "-hide_banner",
                          "-nostdin",     "-loglevel",
                          "error",        "-y",
                          "-f",           "lavfi",
                          "-i",           "testsrc2=size=1280x720:rate=30",
                          "-f",           "lavfi",
                          "-i",           "sine=frequency=440:sample_rate=48000",
                          "-t",           seconds,
                          "-c:v",         "libx264",
                          "-preset",      "veryfast",
                          "-c:a",         "aac",
                          "-f",           "mpegts",
                          sample.string()});
  if (!made || !made->status.success()) return fail(tool_failure("Benchmark gagal membuat video uji", made));
  const auto started = std::chrono::steady_clock::now();
  // `-threads 1` stands before the input for the decoder and again after it for the encoder, which
  // keeps the result close to a per-core figure. The null output leaves out the cost of writing a
  // file.
  auto proxy = runner.run({ffmpeg,      "-hide_banner",  "-nostdin", "-loglevel",     "error", "-threads", "1",
                           "-i",        sample.string(), "-vf",      "scale=640:360", "-c:v",  "libx264",  "-preset",
                           "ultrafast", "-threads",      "1",        "-c:a",          "aac",   "-f",       "null",
                           "-"});
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!proxy || !proxy->status.success()) return fail(tool_failure("Benchmark proxy gagal", proxy));
  // Seconds of video per second of work: 3 s done in 1.5 s gives 2.0. The floor on `wall` prevents
  // a division by zero.
  return kSampleSeconds / std::max(wall, 0.001);
}

double current_load_average() {
  // The first number is the one-minute average. Where it cannot be read the load counts as 0, so
  // the available capacity equals the safe one.
  std::ifstream in("/proc/loadavg");
  double load = 0;
  return in >> load ? load : 0.0;
}

}  // namespace tarvoni::worker
