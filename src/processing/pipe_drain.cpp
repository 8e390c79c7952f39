#include "processing/pipe_drain.hpp"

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

std::string drain_pipe_text(platform::ReadPipe pipe) { return pipe_text(drain_pipe_bytes(std::move(pipe))); }

}  // namespace tarvoni::processing
