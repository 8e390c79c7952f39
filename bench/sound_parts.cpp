// bench/sound_parts: the clip job's sound measure of a whole source, in parts side by side (as the
// worker runs it on this machine's cores) against one whole run, in turns: whole, parts, parts,
// whole, ... Each pair's wall and CPU time (the tools', user + system) and the load average at its
// start; the two tracks must be the same, value for value, or it stops.
//
//   sound_parts <video> [pairs] [cores]
//
// Not part of `make test`.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "worker/media/loudness_parts.hpp"

using namespace tarvoni::worker;

namespace {

double children_cpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  file >> one;
  return one;
}

struct Timed {
  LoudnessTrack track;
  double wall = 0;
  double cpu = 0;
};

template <typename Measure>
Timed timed(Measure measure) {
  const double cpu = children_cpu();
  const auto start = std::chrono::steady_clock::now();
  auto track = measure();
  if (!track) {
    std::fprintf(stderr, "%s\n", track.error().message().c_str());
    std::exit(1);
  }
  return {std::move(*track), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          children_cpu() - cpu};
}

bool same(const LoudnessTrack& a, const LoudnessTrack& b) {
  if (a.levels != b.levels || a.sounds.size() != b.sounds.size()) return false;
  for (std::size_t i = 0; i < a.sounds.size(); ++i)
    if (a.sounds[i].speech_band_db != b.sounds[i].speech_band_db ||
        a.sounds[i].zero_crossings != b.sounds[i].zero_crossings || a.sounds[i].ripple_db != b.sounds[i].ripple_db)
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sound_parts <video> [pairs] [cores]\n");
    return 2;
  }
  const std::string video = argv[1];
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 3;
  const unsigned cores = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::thread::hardware_concurrency();
  ToolRunner runner;
  auto whole = [&] { return timed([&] { return measure_loudness(runner, "ffmpeg", video, {}); }); };
  const Timed first = whole();
  const double seconds = static_cast<double>(first.track.levels.size()) * first.track.frame_seconds;
  const auto parts = loudness_parts(seconds, cores);
  std::printf("%s: %.1f s of sound, %zu parts on %u cores\n", video.c_str(), seconds, parts.size(), cores);
  std::vector<double> ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    const std::string load = load_average();
    const bool whole_first = pair % 2 == 0;
    Timed one;
    if (whole_first) one = whole();
    const Timed split = timed([&] { return measure_loudness_in_parts(runner, "ffmpeg", video, parts, {}); });
    if (!whole_first) one = whole();
    if (!same(one.track, split.track) || !same(first.track, split.track)) {
      std::fprintf(stderr, "pair %d: the parts' track differs from the whole run's\n", pair + 1);
      return 1;
    }
    ratios.push_back(split.wall / one.wall);
    std::printf("pair %d (load %s): whole %.2f s wall %.2f s CPU, parts %.2f s wall %.2f s CPU, wall ratio %.3f\n",
                pair + 1, load.c_str(), one.wall, one.cpu, split.wall, split.cpu, ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("wall ratio min %.3f median %.3f; tracks the same (%zu frames)\n", ratios.front(),
              ratios[ratios.size() / 2], first.track.levels.size());
  return 0;
}
