#pragma once
// The multi-stream manager mode (--multistream-manager) and the compatibility probe
// (--multistream-compatibility) of the stand-in worker.
//
// The manager reads one JSON command per line on standard input and writes one JSON event per
// line on standard output. Each added stream is read through yt-dlp and cut by ffmpeg into
// rolling ten-second segments in the buffer folder (the last `buffer_minutes` are kept); every
// finished segment's loudness is measured, and a second far louder than the stream's usual level
// opens a highlight: once the buffer holds the clip length around it, the clip is cut into the
// "candidates" folder and reported as "highlight_candidate" for the host's hook queue.
//
// The stream's title and channel come from yt-dlp's metadata; a picture of the buffer goes to
// the stream-map dialog at the start, every half minute and when a layout command asks for one;
// a TikTok stream is read with the signed-in session's cookies. Parties are party_director.hpp's:
// aligned at offset 0, one candidate each, rendered from the members' buffers.
#include "contract/worker_request.hpp"

namespace tarvoni::worker {

// Each answers its exit code.
int run_multistream_manager(const contract::WorkerRequest& request);
int run_multistream_compatibility(const contract::WorkerRequest& request);

}  // namespace tarvoni::worker
