#pragma once
// A preview image of a local video file, extracted once by the worker ("--local-thumbnail") into
// the cache's "thumbnails" folder under a name derived from the file's canonical path, and
// answered from there ever after. Extractions run one at a time under the render lock.
#include <filesystem>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

struct ThumbnailRequest {
  std::filesystem::path video;        // canonical
  std::filesystem::path destination;  // <cache>/thumbnails/<hash>.preview.jpg
  bool exists = false;                // the destination is already a regular file
};

// "<hash>.preview.jpg" for a canonical video path.
std::string thumbnail_file_name(const std::filesystem::path& canonical_video);

// The checks made before any blocking work: "Berkas video tidak tersedia.", "Format berkas tidak
// didukung." or the data folder's message.
Result<ThumbnailRequest> prepare_local_thumbnail(std::string_view path);

// Runs the extraction under the render lock. Answers the "thumbnail_path" text the worker
// reports, or null (also for a failed run).
// The answer from the extraction's captured output: the "thumbnail_path" text of the one JSON
// value that is the whole standard output, null for a failed run or a value without it,
// "Worker returned invalid data." for output that is not one JSON value.
Result<Json> read_thumbnail_output(const platform::ProcessOutput& output);

Result<Json> extract_local_thumbnail(app::AppHandle& app, ProcessingState& processing, const ThumbnailRequest& request,
                                     const WorkerSearch& search = {});

}  // namespace tarvoni::processing
