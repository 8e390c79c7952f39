#pragma once
// The still preview of an intro in the Edit Workspace: one PNG rendered by the worker into
// <app data>/cache/edit-intro under a name derived from the request, so an identical request is
// answered from the folder; previews older than an hour are removed on every call. The video and
// the still frame it shows come only from the clip's own source or from inside an approved output
// folder, since the page reads the picture.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::results {

inline constexpr std::string_view kIntroSourceOutside =
    "Video sumber untuk preview intro berada di luar folder hasil yang disetujui.";
inline constexpr std::string_view kIntroFrameOutside =
    "Frame intro hanya boleh diambil dari video sumber klip atau dari folder hasil yang disetujui.";

struct IntroPreviewRequest {
  std::optional<std::string> metadata_path;
  std::optional<std::uint64_t> clip_index;
  std::optional<std::string> source_path;
  std::optional<std::vector<std::uint32_t>> output_size;
  std::string intro;
  std::optional<std::string> render_output_dir;
};

// "<16 hex digits>.png" from SipHash-1-3 (keys zero) over the request's key.
std::string intro_preview_file_name(const std::optional<std::filesystem::path>& metadata,
                                    const std::optional<std::filesystem::path>& source, std::uint32_t width,
                                    std::uint32_t height, std::uint64_t clip_index, std::string_view intro);

// Deletes the folder's entries modified more than `max_age_seconds` ago (errors ignored).
void remove_old_intro_previews(const std::filesystem::path& folder, double max_age_seconds = 3600);

// The command's blocking part (the intro text was checked already): {"path": <preview file>}.
Result<Json> render_intro_preview(app::AppHandle& app, const IntroPreviewRequest& request,
                                  const processing::WorkerSearch& search = {});

}  // namespace tarvoni::results
