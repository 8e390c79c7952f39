#pragma once
// A clip's review status and the restore of one of its earlier renderings, both done by the
// worker, which rewrites the result's metadata.json and prints the clip's new record. Each run
// holds its result folder's lock, so it never overlaps another run rewriting the same file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::results {

// status: "approved", "rejected" or "pending".
Result<Json> update_clip_review(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                                std::string_view metadata_path, std::uint64_t clip_index, std::string_view status,
                                const std::optional<std::string>& render_output_dir,
                                const processing::WorkerSearch& search = {});

// The version's file must lie inside the clip's result folder (links resolved); the worker gets
// its canonical path.
Result<Json> restore_clip_version(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                                  std::string_view metadata_path, std::uint64_t clip_index,
                                  std::string_view version_path, const std::optional<std::string>& render_output_dir,
                                  const processing::WorkerSearch& search = {});

}  // namespace tarvoni::results
