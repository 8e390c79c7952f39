// SHA-256 of a large clip: our streaming file hash against running `sha256sum` on the same file.
// The file (pseudo-random bytes, 1 GiB by default) is written once to the temporary folder and
// read once before timing, so both sides hash from the page cache. Each round times both; the
// medians are printed with the rates and their ratio (ours / sha256sum in time; below 1.0 means
// ours is faster). Both digests must agree.
//
//   sha256_file [MiB] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/hashing.hpp"
#include "platform/process.hpp"

namespace {

using namespace tarvoni;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write_clip(const fs::path& file, std::uint64_t bytes) {
  std::ofstream out(file, std::ios::binary);
  std::mt19937_64 random(20240601);
  std::vector<std::uint64_t> block((1u << 20) / sizeof(std::uint64_t));
  for (std::uint64_t written = 0; written < bytes;) {
    for (auto& word : block) word = random();
    const auto chunk = std::min<std::uint64_t>(bytes - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(chunk));
    written += chunk;
  }
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    std::exit(1);
  }
}

template <typename F>
double seconds_of(F&& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ours(const fs::path& file) {
  auto digest = sha256_file_hex(file);
  if (!digest) {
    std::fprintf(stderr, "sha256_file_hex: %s\n", digest.error().c_str());
    fs::remove(file);
    std::exit(1);
  }
  return *digest;
}

std::string theirs(const fs::path& file) {
  platform::ProcessOptions options;
  options.argv = {"sha256sum", file.string()};
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    std::fprintf(stderr, "sha256sum failed: %s\n", run ? run->stderr_bytes.c_str() : run.error().c_str());
    fs::remove(file);
    std::exit(1);
  }
  return run->stdout_bytes.substr(0, run->stdout_bytes.find(' '));
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::uint64_t bytes = mebibytes << 20;

  const fs::path file = fs::temp_directory_path() / ("sha256-file-" + std::to_string(::getpid()) + ".bin");
  write_clip(file, bytes);

  // Warm-up: one pass each brings the file into the page cache and checks the digests agree.
  const std::string our_digest = ours(file);
  const std::string their_digest = theirs(file);
  if (our_digest != their_digest) {
    std::fprintf(stderr, "digests differ:\n  ours      %s\n  sha256sum %s\n", our_digest.c_str(), their_digest.c_str());
    fs::remove(file);
    return 1;
  }

  std::vector<double> our_times, their_times;
  bool agree = true;
  for (int round = 0; round < rounds; ++round) {
    std::string a, b;
    our_times.push_back(seconds_of([&] { a = ours(file); }));
    their_times.push_back(seconds_of([&] { b = theirs(file); }));
    agree = agree && a == our_digest && b == our_digest;
  }
  fs::remove(file);
  if (!agree) {
    std::fprintf(stderr, "a digest changed between rounds\n");
    return 1;
  }

  const double our_s = median(our_times), their_s = median(their_times);
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("file: %llu MiB, %d rounds, digest %s (both agree)\n", static_cast<unsigned long long>(mebibytes), rounds,
              our_digest.c_str());
  std::printf("sha256_file_hex: %8.3f s  %8.1f MB/s\n", our_s, mb / our_s);
  std::printf("sha256sum:       %8.3f s  %8.1f MB/s\n", their_s, mb / their_s);
  std::printf("ratio ours/sha256sum (time): %.3f\n", our_s / their_s);
  return 0;
}
