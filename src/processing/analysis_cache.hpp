#pragma once
// The analysis cache of a downloaded source. The worker's "analysis.json" beside the source holds
// a list of samples stamped with their "time"; the host cuts it once into 60-second buckets
// (edit-context/analysis-buckets/<index>.json with a manifest that records the size and time of
// the analysis it was cut from), so a window query reads only the few buckets it overlaps.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::processing {

inline constexpr double kAnalysisBucketSeconds = 60.0;
inline constexpr double kAnalysisLongestWindow = 600.0;
inline constexpr std::uint32_t kAnalysisManifestVersion = 1;

struct AnalysisManifest {
  std::uint32_t version = kAnalysisManifestVersion;
  std::uint64_t source_size = 0;
  std::uint64_t source_modified_ns = 0;
  double bucket_seconds = kAnalysisBucketSeconds;
  std::uint64_t samples = 0;

  // Compact, fields in this order.
  std::string to_text() const;
  // All five fields required, unknown ones ignored; a repeated field or a value outside its type
  // makes it unreadable.
  static std::optional<AnalysisManifest> parse(std::string_view text);
};

// The samples of an analysis file as the exact texts the file holds for them; nothing when the
// file is not an object with an array "samples" (absent: no samples) given once.
std::optional<std::vector<std::string_view>> analysis_sample_texts(std::string_view analysis);

// The "time" of one sample's text; -1.0 when it has none or it cannot be read.
double sample_time(std::string_view sample);

// floor(time / 60) as an unsigned 64-bit index, saturating.
std::uint64_t analysis_bucket_index(double time);
// "00007.json", "123456.json".
std::string analysis_bucket_file_name(std::uint64_t index);

// Brings the bucket folder up to date with the analysis file (rebuilding it when its manifest
// does not match) and answers the samples of the window in time order. `after_read` (tests) runs
// within a rebuild once the analysis has been read.
Result<std::vector<Json>> load_analysis_window(const std::filesystem::path& analysis_file,
                                               const std::filesystem::path& bucket_dir, double start, double end,
                                               const std::function<void()>& after_read = {});

// The body of the window query: the source must be a cached source inside the application cache.
// Answers {"start", "end", "samples"}.
Result<Json> clip_edit_analysis_window(std::string_view source_path, double start, double end);

}  // namespace tarvoni::processing
