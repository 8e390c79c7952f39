#pragma once
// The local videos the program's own clip jobs have read. A result's record names its source,
// and the editor opens that source on the record's word; a source the program itself started a
// job on stays usable after a restart although it may lie outside every approved folder (a file
// dropped from the Downloads folder). Kept in the data folder under a name no configuration file
// may take (configuration files end in .json), one canonical path a line, newest last.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::app {

inline constexpr std::string_view kJobSourcesFileName = "job-sources.txt";
// The oldest are forgotten past this many (their clips ask for the source to be linked again).
inline constexpr std::size_t kMostJobSources = 2000;

// Adds `source` (canonical) as the newest; failures leave the list as it was.
Status remember_job_source(const std::filesystem::path& source);
// Whether `source` (canonical) is one of the remembered sources.
bool is_job_source(const std::filesystem::path& source);

}  // namespace tarvoni::app
