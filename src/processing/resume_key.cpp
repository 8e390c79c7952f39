/*
 * Checks resume keys and maps them to cache folders. The path function does no check itself, so a
 * key has to pass the validity test before it gets there.
 */
#include "processing/resume_key.hpp"

#include <algorithm>

#include "app/folders.hpp"
#include "processing/json_members.hpp"

namespace tarvoni::processing {

bool is_valid_resume_key(std::string_view key) {
  // With dots and slashes refused, keys such as ".." or "a/b" cannot lead out of the cache folder.
  return !key.empty() && key.size() <= 100 && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::filesystem::path resume_cache_dir(const std::filesystem::path& app_data, std::string_view resume_key) {
  return app_data / app::kCacheFolderName / resume_key;
}

Result<std::string> resume_key_option(const Json& options, std::string_view fallback) {
  auto key = text_member(options, "resume_key");
  // The fallback is returned unchecked, so callers must pass a valid key.
  if (!key) return std::string(fallback);
  if (!is_valid_resume_key(*key)) return fail(ErrorCode::invalid_input, std::string(kInvalidResumeKey));
  return std::move(*key);
}

}  // namespace tarvoni::processing
