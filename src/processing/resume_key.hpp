#pragma once
// The resume key names a source's cache folder ("cache/<resume key>"), so it must be a plain
// folder name: 1 to 100 ASCII letters, digits, "_" or "-".
#include <string_view>

namespace tarvoni::processing {

inline constexpr std::string_view kInvalidResumeKey = "Resume key tidak valid.";

bool is_valid_resume_key(std::string_view key);

}  // namespace tarvoni::processing
