#pragma once
// Writing one clip of a result as a CapCut draft: a new folder holding draft_meta_info.json and
// draft_content.json that reference the clip's video file where it lies.
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

// Reads the result's metadata.json, finds clip `clip_index` (its "clip" number, else its place in
// "clips"), creates `draft_dir` (which must not exist yet: an existing draft is never written
// over) and writes the draft. Answers {"success": true, "draft_name", "draft_dir", "clip_index",
// "clip_path"}. On a failure nothing is left behind.
Result<Json> write_capcut_draft(const std::string& metadata_path, const std::string& clip_index,
                                const std::string& draft_dir);

}  // namespace tarvoni::worker
