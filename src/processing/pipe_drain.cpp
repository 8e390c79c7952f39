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
    if (!count || *count == 0) break;
    bytes.append(buffer, *count);
  }
  pipe.close();
  return bytes;
}

void for_each_pipe_line(platform::ReadPipe& pipe, const LineVisitor& visit, const DroppedLine& dropped,
                        std::size_t max_line) {
  std::string line;
  bool dropping = false;   // the current line passed the limit: its bytes are counted, not kept
  std::size_t length = 0;  // of the current line so far
  auto end_line = [&](bool at_newline) {
    if (dropping) {
      dropped(length);
    } else if (at_newline || !line.empty()) {
      if (at_newline && !line.empty() && line.back() == '\r') line.pop_back();
      visit(std::exchange(line, {}));
    }
    line.clear();
    dropping = false;
    length = 0;
  };
  static constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  for (;;) {
    auto got = pipe.read(chunk.data(), chunk.size());
    if (!got || *got == 0) break;
    std::string_view data(chunk.data(), *got);
    for (;;) {
      const auto newline = data.find('\n');
      const std::string_view part = data.substr(0, newline);
      length += part.size();
      if (!dropping && length > max_line) {
        dropping = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!dropping) line.append(part);
      if (newline == std::string_view::npos) break;
      data.remove_prefix(newline + 1);
      end_line(true);
    }
  }
  end_line(false);
}

void for_each_pipe_line(platform::ReadPipe& pipe, const LineVisitor& visit) {
  for_each_pipe_line(pipe, visit, [](std::size_t length) {
    std::fprintf(stderr, "%s\n", dropped_line_text(length).c_str());
  });
}

std::string dropped_line_text(std::size_t length, std::size_t max_line) {
  return "Worker output line of " + std::to_string(length) + " bytes dropped (the limit is " +
         std::to_string(max_line) + " bytes).";
}

std::string drain_pipe_text(platform::ReadPipe pipe) { return pipe_text(drain_pipe_bytes(std::move(pipe))); }

}  // namespace tarvoni::processing
