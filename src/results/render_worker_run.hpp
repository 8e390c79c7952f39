#pragma once
// The worker run of a clip re-render, a progress run of the worker runner: the worker kept in its
// render job's process slot (where a cancel reaches it), watched every 50 ms and ended while the
// job's cancel flag stands; its temporary output deleted after a failed run, so the previous clip
// stays as it was.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/render_cancel_state.hpp"

namespace tarvoni::results {

inline constexpr std::string_view kRenderCancelled = "Render dibatalkan. Hasil klip sebelumnya tetap utuh.";

// "clip-07-adjusted-<token>.tmp.mp4": the clip number with at least two digits.
std::string adjusted_temporary_name(std::uint64_t clip_index, std::string_view render_token);

// Deletes the temporary output of a render, trying up to 30 times 100 ms apart while the file is
// still in use. Reports nothing.
void remove_file_with_retry(const std::filesystem::path& folder, std::uint64_t clip_index,
                            std::string_view render_token);

// Runs the prepared command (kill-on-close, output streams piped) to its end; answers the one JSON
// value it printed, or the error text.
Result<Json> run_render_worker(platform::ProcessOptions command, const processing::RenderJob& job,
                               const std::filesystem::path& result_folder, std::uint64_t clip_index,
                               std::string_view render_token);

}  // namespace tarvoni::results
