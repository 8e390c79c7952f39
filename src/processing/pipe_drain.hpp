#pragma once
// Reading a worker's output streams to their end: line by line while the worker runs, or whole
// (its standard error, on a thread of its own) for the runs that quote it only when they have
// ended. Every reader stops at the end of the stream or at the first read error (which is dropped).
#include <string>
#include <utility>

#include "platform/process.hpp"

namespace tarvoni::processing {

// The bytes as text: valid UTF-8 as it is, anything else with its invalid sequences replaced by
// U+FFFD rather than losing the whole text.
std::string pipe_text(std::string bytes);

// Everything, as read. Closes the pipe.
std::string drain_pipe_bytes(platform::ReadPipe pipe);

// Everything, as text (pipe_text). Closes the pipe.
std::string drain_pipe_text(platform::ReadPipe pipe);

// Hands each line to `visit` as read (bytes, its "\n" or "\r\n" removed). Leaves the pipe open.
template <class Visit>
void for_each_pipe_line(platform::ReadPipe& pipe, Visit&& visit) {
  platform::LineReader lines(pipe);
  for (;;) {
    auto line = lines.next();
    if (!line || !*line) break;
    visit(std::move(**line));
  }
}

}  // namespace tarvoni::processing
