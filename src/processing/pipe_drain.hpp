#pragma once
// Collecting a worker's whole standard error (or any stream) on a thread of its own while the
// worker runs, for the runs that quote it only when they have ended.
#include <string>

#include "platform/process.hpp"

namespace tarvoni::processing {

// Everything up to the end of the stream or the first read error (which is dropped), as text:
// invalid UTF-8 is replaced by U+FFFD rather than losing the whole text. Closes the pipe.
std::string drain_pipe_text(platform::ReadPipe pipe);

}  // namespace tarvoni::processing
