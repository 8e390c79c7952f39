// The plain driver of a fuzz harness: feeds every file named on the command line (folders are
// walked, in name order) to LLVMFuzzerTestOneInput once, so the test suite replays each corpus
// and every past crash with the normal compiler. A crash, a sanitizer report or a hang ends the
// test as it would the fuzzer; a harness that returns non-zero fails it too.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// Inputs are small by design; a larger file is a corpus mistake, not a case.
constexpr std::uintmax_t kMaxInputBytes = 4 * 1024 * 1024;

void collect(const fs::path& path, std::vector<fs::path>& files) {
  if (fs::is_directory(path)) {
    std::vector<fs::path> inside;
    for (const auto& entry : fs::recursive_directory_iterator(path))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inside.push_back(entry.path());
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  } else {
    files.push_back(path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) collect(argv[i], files);
  if (files.empty()) {
    std::fprintf(stderr, "replay: no input files\n");
    return 1;
  }
  int failures = 0;
  const auto started = std::chrono::steady_clock::now();
  for (const auto& file : files) {
    if (fs::file_size(file) > kMaxInputBytes) {
      std::fprintf(stderr, "replay: %s is larger than %ju bytes\n", file.c_str(), kMaxInputBytes);
      ++failures;
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A zero-sized vector still has to hand the harness a valid pointer.
    static const std::uint8_t empty = 0;
    if (LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size()) != 0) {
      std::fprintf(stderr, "replay: %s: the harness refused the input\n", file.c_str());
      ++failures;
    }
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("replayed %zu inputs in %lld ms\n", files.size(), static_cast<long long>(elapsed.count()));
  return failures == 0 ? 0 : 1;
}
