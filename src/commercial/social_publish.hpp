#pragma once
// Publishing one finished MP4 clip to X, Instagram or Facebook through a publish job of the
// account service: hash, open the job, send the file in acknowledged chunks or by one PUT to a
// temporary storage address, finish the job, and poll while the platform works.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "commercial/identity_session.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commercial {

struct SocialPublishRequest {
  std::string item_id;
  std::string file_path;
  std::string platform;
  std::string account_id;
  std::string title;
  std::string description;
  double duration_sec = 0;
};

inline constexpr std::uint64_t kMaxChunkSize = 8'388'608;

Result<Json> publish_social_video(app::AppHandle& app, const SocialPublishRequest& request);

// bytes_uploaded when it is a JSON integer without sign or fraction, else nothing.
std::optional<std::uint64_t> reported_bytes_uploaded(const Json& reply);
// The chunk length the service asked for: 0 becomes 1, more than 8 MiB becomes 8 MiB, absent 8 MiB.
std::uint64_t chunk_length(const Json& init_reply);
bool session_needs_refresh(const IdentitySession& session);
// The service's job id as one path segment: percent-encoded, so it cannot add segments or a query.
std::string job_segment(const std::string& job_id);

void emit_social_progress(app::AppHandle& app, const std::string& item_id, std::uint64_t progress,
                          const std::string& message);

}  // namespace tarvoni::commercial
