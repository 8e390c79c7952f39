// ffprobe's JSON report of a clip, as the YouTube check (duration, Shorts test) and the social
// publishing check (the eight figures and each platform's rules) read it.
#include <cstdlib>

#include "commercial/social_media_check.hpp"
#include "fuzz/fuzz_input.hpp"
#include "youtube/clip_probe.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto report = parse_json(fuzz::as_text(data, size));
  if (!report) return 0;
  if (const auto facts = youtube::read_probe_report(*report)) {
    (void)youtube::not_short_message(facts->duration);
  }
  if (const auto metadata = commercial::metadata_from_probe(*report, 12'345'678)) {
    for (const char* platform : {"x", "tiktok", "youtube", "facebook", "instagram"})
      (void)commercial::check_social_media_rules(platform, *metadata);
  }
  return 0;
}
