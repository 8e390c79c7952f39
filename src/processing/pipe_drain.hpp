#pragma once
// Reading a worker's output streams to their end: line by line while the worker runs, or whole
// (its standard error, on a thread of its own) for the runs that quote it only when they have
// ended. Every reader stops at the end of the stream or at the first read error (which is dropped).
#include <cstddef>
#include <functional>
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

// The longest output line taken from a worker (without its line end): the cap of every pipe.
inline constexpr std::size_t kMaxWorkerLineBytes = platform::kMaxPipeLineBytes;

using LineVisitor = std::function<void(std::string)>;
// Called for a dropped line with its length in bytes.
using DroppedLine = std::function<void(std::size_t)>;

// Hands each line to `visit` as read (bytes, its "\n" or "\r\n" removed; the last line may lack
// its "\n"); a line longer than `max_line` goes to `dropped` instead, and reading goes on with the
// next line. Leaves the pipe open.
void for_each_pipe_line(platform::ReadPipe& pipe, const LineVisitor& visit, const DroppedLine& dropped,
                        std::size_t max_line = kMaxWorkerLineBytes);
// The same, a dropped line noted on standard error.
void for_each_pipe_line(platform::ReadPipe& pipe, const LineVisitor& visit);

// "Worker output line of N bytes dropped (the limit is 1048576 bytes)."
std::string dropped_line_text(std::size_t length, std::size_t max_line = kMaxWorkerLineBytes);

}  // namespace tarvoni::processing
