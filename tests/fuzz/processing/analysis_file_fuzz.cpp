// A source's analysis.json as the editor's analysis window reads it: the hand-written scan for
// "samples" and each sample's "time", the buckets rebuilt from it, their manifest, and a window
// read back.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_input.hpp"
#include "processing/analysis_cache.hpp"

using namespace tarvoni;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = [] {
    const fs::path f = fuzz::private_home() / "analysis";
    fs::create_directories(f);
    return f;
  }();
  const auto text = fuzz::as_text(data, size);

  (void)processing::AnalysisManifest::parse(text);
  if (const auto samples = processing::analysis_sample_texts(text)) {
    for (const auto sample : *samples) {
      const double time = processing::sample_time(sample);
      (void)processing::analysis_bucket_index(time);
    }
  }

  const fs::path file = folder / "analysis.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::error_code ignored;
  fs::remove_all(folder / "buckets", ignored);
  const auto window = processing::load_analysis_window(file, folder / "buckets", 0, 600);
  if (window) {
    double previous = -INFINITY;
    for (const auto& sample : *window) {
      const double time = sample.at("time").get<double>();
      if (time < previous || time < 0 || time > 600) std::abort();
      previous = time;
    }
  }
  return 0;
}
