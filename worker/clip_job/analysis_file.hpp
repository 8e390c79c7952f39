#pragma once
// The analysis of a source, kept beside the cached source video as "analysis.json":
// {"samples": [{"time": seconds, ...}, ...]}, the samples in time order. The host cuts it into
// minute buckets for the editor's analysis window; it never writes it.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

// Where the analysis of `source` goes: beside it when it lies inside the temporary folder (a
// download of this worker), else in the temporary folder itself, so no user folder gets a
// stray file. Empty when there is no temporary folder.
std::filesystem::path analysis_file_for(const std::filesystem::path& source, const std::filesystem::path& temp_dir);

// Writes the samples (each an object with a numeric "time"), replacing the file whole. Samples
// of the same time keep the order given; earlier samples of the file whose kind ("kind") is not
// among the new ones are kept.
Status write_analysis_file(const std::filesystem::path& file, std::vector<Json> samples);

}  // namespace tarvoni::worker
