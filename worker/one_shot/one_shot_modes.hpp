#pragma once
// The short modes that answer one JSON value on standard output and end: the source-quality
// probe, the playlist resolution and the local thumbnail. A failure is a message on standard
// error and exit code 1 (2 for a bad command line).
#include <cstdio>

#include "worker/common/tool_runner.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

int run_probe_source_quality(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err);
int run_resolve_playlist(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err);
int run_local_thumbnail(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err);

// "--channel-from-url <url>": the channel of a web video through yt-dlp: {"name", "url", "id"}.
int run_channel_from_url(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err);

// "--detect-local-channel <path>": the channel a local video names in its own tags ("source":
// "metadata"), else the channel of the first web video yt-dlp finds for its title ("source":
// "search"); "name", "url" and "matched_title" are null when nothing was found.
int run_detect_local_channel(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err);

}  // namespace tarvoni::worker
