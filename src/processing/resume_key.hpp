#pragma once
// The resume key names a source's cache folder ("cache/<resume key>"), so it must be a plain
// folder name: 1 to 100 ASCII letters, digits, "_" or "-".
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kInvalidResumeKey = "Resume key tidak valid.";

bool is_valid_resume_key(std::string_view key);

// <app data>/cache/<resume key>: shared by the clip jobs, source prefetches and smart-layout
// previews of one key (a clip job finds the prefetched download there).
std::filesystem::path resume_cache_dir(const std::filesystem::path& app_data, std::string_view resume_key);

// The options' "resume_key" when it is a valid text; `fallback` when it is absent or no text;
// kInvalidResumeKey for any other text.
Result<std::string> resume_key_option(const Json& options, std::string_view fallback);

}  // namespace tarvoni::processing
