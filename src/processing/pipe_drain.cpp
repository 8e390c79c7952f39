#include "processing/pipe_drain.hpp"

#include "core/utf8.hpp"

namespace tarvoni::processing {

std::string drain_pipe_text(platform::ReadPipe pipe) {
  std::string bytes;
  char buffer[8192];
  for (;;) {
    auto count = pipe.read(buffer, sizeof buffer);
    if (!count || *count == 0) break;
    bytes.append(buffer, *count);
  }
  pipe.close();
  return is_valid_utf8(bytes) ? bytes : utf8_lossy(bytes);
}

}  // namespace tarvoni::processing
