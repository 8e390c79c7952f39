#pragma once
// The editor's runs that hand the worker a JSON text through a request file: subtitle
// translation (<app data>/cache/translation-requests) and the effective framing preview
// (<app data>/cache/framing-requests). Each request file has a fresh UUID name and is removed on
// every way out of the call once written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::results {

inline constexpr std::size_t kMaxEditRequestBytes = 2097152;

// The checks made before any blocking work.
Status check_translation_request(std::uint64_t clip_index, std::string_view target_language, std::string_view cues);
Status check_framing_request(std::uint64_t clip_index, double start, double end, std::string_view corrections);

Result<Json> translate_edit_subtitles(app::AppHandle& app, std::string_view metadata_path, std::uint64_t clip_index,
                                      std::string_view cues, std::string_view target_language,
                                      const std::optional<std::string>& render_output_dir,
                                      const processing::WorkerSearch& search = {});

Result<Json> clip_effective_framing(app::AppHandle& app, std::string_view metadata_path, std::uint64_t clip_index,
                                    double start, double end, std::string_view corrections,
                                    const std::optional<std::string>& render_output_dir,
                                    const processing::WorkerSearch& search = {});

}  // namespace tarvoni::results
