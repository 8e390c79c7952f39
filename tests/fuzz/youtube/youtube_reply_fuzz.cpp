// YouTube's answers to a resumable upload: the first line is the Range header of a 308 (the
// position the session holds), the rest the final JSON answer (the video it made).
#include <cstdlib>
#include <optional>

#include "fuzz/fuzz_input.hpp"
#include "youtube/resumable_transfer.hpp"
#include "youtube/upload_session.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto line_end = text.find('\n');
  const std::string range(text.substr(0, line_end));
  const auto body = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);

  for (const std::uint64_t file_size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{8'388'608}}) {
    const auto held = youtube::position_after_308(range, file_size);
    if (held && *held > file_size) std::abort();  // never more than the file
    (void)youtube::position_after_308(std::nullopt, file_size);
  }
  if (const auto answer = parse_json(body)) {
    if (const auto result = youtube::result_from_answer(*answer)) (void)result->to_json();
  }
  (void)youtube::youtube_backend_unsupported(std::string(body));
  return 0;
}
