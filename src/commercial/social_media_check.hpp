#pragma once
// Whether a clip meets a platform's rules before it is published: one ffprobe run, eight figures,
// fixed rules. Findings are the result, never a failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

struct SocialMediaMetadata {
  double duration_sec = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  double fps = 0;
  std::string video_codec;
  std::string audio_codec;
  std::string container;
  std::uint64_t file_size = 0;
};

struct RuleFindings {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// "x", "tiktok", "youtube", "facebook" or "instagram", exactly; else "Platform publikasi tidak valid.".
Result<std::string> validate_publish_platform(std::string_view platform);
// "a/b" as a number; 0 for anything else (no "/", a part that is no number, b = 0, ...).
double parse_frame_rate(std::string_view text);
RuleFindings check_social_media_rules(std::string_view platform, const SocialMediaMetadata& metadata);
// The figures of an ffprobe report (JSON), or the message for a report without a video stream.
Result<SocialMediaMetadata> metadata_from_probe(const Json& report, std::uint64_t file_size);
// {compatible, errors, metadata, needs_transcode, target_profile, warnings}.
Json social_media_check_json(const RuleFindings& findings, const SocialMediaMetadata& metadata);

Result<Json> validate_social_media(app::AppHandle& app, const std::string& file_path, const std::string& platform);

}  // namespace tarvoni::commercial
