// Embedded-file serving: the cost of answering a page-scheme request from the embedded table
// (lookup plus Brotli decompression, as the page scheme asks for it) for every file of the
// generated table, against copying the same uncompressed bytes from memory and against reading
// them from the interface build on disk. Each file is served the same number of times on each
// side; the median over the rounds is printed per request, per file and in total, with bytes/s
// and the ratios (served / baseline in time; 1.0 means serving costs nothing more).
//
//   embedded_serving [rounds] [interface build folder]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "context/embedded_files.hpp"

#ifndef TARVONI_WEB_DIST_DIR
#define TARVONI_WEB_DIST_DIR ""
#endif

namespace {

using namespace tarvoni;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping work whose result is never read.
void escape(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// Median seconds of one call over `rounds` rounds of `iterations` calls.
template <typename F>
double per_call(int rounds, long iterations, F&& call) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) call();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(iterations));
  }
  return median(times);
}

std::optional<std::string> read_disk(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Row {
  std::string request;
  std::string served_path;
  std::size_t bytes = 0;
  double serve = 0, copy = 0;
  std::optional<double> disk;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path dist = argc > 2 ? fs::path(argv[2]) : fs::path(TARVONI_WEB_DIST_DIR);
  const context::EmbeddedAssets& assets = context::embedded_interface();
  if (assets.files.empty()) {
    std::fprintf(stderr, "the embedded table is empty\n");
    return 1;
  }

  // Every file of the table, then the requests the page makes that fall back to the main document.
  std::vector<std::string> requests;
  for (const auto& file : assets.files) requests.emplace_back(file.path);
  requests.emplace_back("/");
  requests.emplace_back("/dashboard");

  std::vector<Row> rows;
  bool disk_for_all = true;
  for (const auto& request : requests) {
    auto served = context::serve_embedded(assets, request);
    if (!served) {
      std::fprintf(stderr, "%s: not served\n", request.c_str());
      return 1;
    }
    const std::string reference = served->bytes;
    Row row{request, served->path, reference.size()};
    // About 64 MiB of output per round and side, at least 20 requests.
    const long iterations = std::max<long>(20, static_cast<long>((64u << 20) / std::max<std::size_t>(1, row.bytes)));

    row.serve = per_call(rounds, iterations, [&] {
      auto answer = context::serve_embedded(assets, request);
      escape(answer->bytes.data());
    });
    row.copy = per_call(rounds, iterations, [&] {
      std::string copy = reference;
      escape(copy.data());
    });
    const fs::path on_disk = dist / fs::path(served->path).relative_path();
    if (auto bytes = dist.empty() ? std::nullopt : read_disk(on_disk); bytes && *bytes == reference) {
      row.disk = per_call(rounds, std::max<long>(20, iterations / 8), [&] {
        auto read = read_disk(on_disk);
        escape(read->data());
      });
    } else {
      disk_for_all = false;
    }
    rows.push_back(std::move(row));
  }

  std::printf("%zu embedded files, %d rounds; times are the median per request\n\n", assets.files.size(), rounds);
  std::printf("%-46s %9s %10s %10s %10s %8s %8s\n", "request", "bytes", "serve us", "copy us", "disk us", "srv/copy",
              "srv/disk");
  double serve_total = 0, copy_total = 0, disk_total = 0;
  std::size_t bytes_total = 0;
  for (const auto& row : rows) {
    const std::string name = row.request == row.served_path ? row.request : row.request + " -> " + row.served_path;
    if (row.disk)
      std::printf("%-46s %9zu %10.2f %10.2f %10.2f %8.1f %8.2f\n", name.c_str(), row.bytes, row.serve * 1e6,
                  row.copy * 1e6, *row.disk * 1e6, row.serve / row.copy, row.serve / *row.disk);
    else
      std::printf("%-46s %9zu %10.2f %10.2f %10s %8.1f %8s\n", name.c_str(), row.bytes, row.serve * 1e6, row.copy * 1e6,
                  "-", row.serve / row.copy, "-");
    // The fallback requests repeat a file already counted; the total is one load of every file.
    if (row.request != row.served_path) continue;
    serve_total += row.serve;
    copy_total += row.copy;
    disk_total += row.disk.value_or(0);
    bytes_total += row.bytes;
  }
  const double mb = static_cast<double>(bytes_total) / 1e6;
  std::printf("\nevery file once: %zu bytes\n", bytes_total);
  std::printf("  serve_embedded: %10.1f us  %9.1f MB/s\n", serve_total * 1e6, mb / serve_total);
  std::printf("  memory copy:    %10.1f us  %9.1f MB/s\n", copy_total * 1e6, mb / copy_total);
  if (disk_for_all)
    std::printf("  disk read:      %10.1f us  %9.1f MB/s\n", disk_total * 1e6, mb / disk_total);
  else
    std::printf("  disk read:      skipped (%s missing or differs from the table)\n", dist.c_str());
  std::printf("ratio serve/copy (time): %.2f\n", serve_total / copy_total);
  if (disk_for_all) std::printf("ratio serve/disk (time): %.2f\n", serve_total / disk_total);
  return 0;
}
