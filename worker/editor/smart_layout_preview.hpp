#pragma once
// "--smart-layout-preview": which framing layout suits a source and a preview image that shows
// it. A dozen frames are sampled (key frames only) and searched for faces: none gives
// "smart_center", one "single_speaker", two or more "two_speaker_split" (a layout the options
// name other than "auto" is kept). The preview is the frame with the most faces, with the faces
// boxed and the crop of the output ratio drawn over it (outside darkened).
//
// Output: "smart_layout_progress" lines while it works, then one result line with "layout",
// "preview_path", "category", "face_count", "confidence", "crop" (fractions of the frame),
// "source_width", "source_height" and "sampled_frames". The result is kept in the temporary
// folder and reused for the same source unless "--force" is given.
#include <cstdio>

#include "worker/common/tool_runner.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

int run_smart_layout_preview(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err);

}  // namespace tarvoni::worker
