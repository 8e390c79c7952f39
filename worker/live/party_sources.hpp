#pragma once
// The files of a Party Clip candidate's streams. The rolling buffers move on while a candidate
// waits, so each member's stretch around the candidate (the clip and the reach of a manual offset
// on both sides, in whole buffer segments) is copied into a file of its own when the candidate is
// made: the Edit Workspace plays those files side by side, and the render composes from them.
// They are the user's only (0600 in a 0700 folder) and kept until the candidate is discarded, its
// party removed or the manager ends; a manager starting sweeps those an earlier one left.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/live/stream_buffer.hpp"

namespace tarvoni::worker {

// Writes "<folder>/<n>.mp4" for the candidate's n-th source from its stream's buffer and moves
// the source into file time: `path`, `base_offset` (seconds of the file at clip time 0), the
// adjust bounds inside the file and the file's length (`file_seconds`). A source whose stretch cannot be copied keeps
// its stream times and gets no `path` (the candidate then opens in the party-sync form).
void keep_party_source_files(Json& candidate, const std::map<std::string, std::shared_ptr<const StreamBuffer>>& buffers,
                             const std::filesystem::path& folder, double reach, const std::string& ffmpeg,
                             ToolRunner& runner);

// Moves a source `shift` seconds later in its file (or its stream, before `buffer_first`
// bounds it) with its adjust bounds, as a new sync of a candidate not yet rendered does.
void move_party_source(Json& source, double shift, double duration, double reach, double buffer_first);

// The buffer a render reads a source from: its file when it has one, else the stream's buffer.
std::shared_ptr<const StreamBuffer> party_source_buffer(const Json& source, std::shared_ptr<const StreamBuffer> stream);

}  // namespace tarvoni::worker
