/*
 * Reads a worker's pipe either whole or line by line. The whole-stream readers own the pipe and
 * close it, while the line readers borrow it from their caller. Conversion to text waits until all
 * bytes are gathered, so a UTF-8 character split across two reads is not taken for an invalid one.
 */
#include "processing/pipe_drain.hpp"

#include <cstdio>
#include <utility>

#include "core/utf8.hpp"

namespace tarvoni::processing {

std::string pipe_text(std::string bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  return utf8_lossy(bytes);
}

std::string drain_pipe_bytes(platform::ReadPipe pipe) {
  std::string bytes;
  char buffer[8192];
  for (;;) {
    auto count = pipe.read(buffer, sizeof buffer);
    // A read error ends the loop like the end of the stream, so the bytes gathered before it are
    // still returned.
    if (!count || *count == 0) break;
    bytes.append(buffer, *count);
  }
  pipe.close();
  return bytes;
}

void for_each_pipe_line(platform::ReadPipe& pipe, const LineVisitor& visit, const DroppedLine& dropped,
                        std::size_t max_line) {
  platform::LineReader reader(pipe, max_line, dropped);
  for (;;) {
    auto line = reader.next();
    // The outer test catches a read error, the inner one the end of the stream.
    if (!line || !*line) break;
    visit(std::move(**line));
  }
}

void for_each_pipe_line(platform::ReadPipe& pipe, const LineVisitor& visit) {
  for_each_pipe_line(pipe, visit,
                     [](std::size_t length) { std::fprintf(stderr, "%s\n", dropped_line_text(length).c_str()); });
}

std::string dropped_line_text(std::size_t length, std::size_t max_line) {
  return "Worker output line of " + std::to_string(length) + " bytes dropped (the limit is " +
         std::to_string(max_line) + " bytes).";
}

std::string drain_pipe_text(platform::ReadPipe pipe) { return pipe_text(drain_pipe_bytes(std::move(pipe))); }

}  // namespace tarvoni::processing
