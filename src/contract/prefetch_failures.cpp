#include "contract/prefetch_failures.hpp"

#include <array>

namespace tarvoni::contract {

namespace {

using enum PrefetchFailure;

// Only what the user can mend asks for action: a missing or outdated yt-dlp. An address that is
// no video, or a video that is gone, fails for good; a retry or an update cannot mend it.
constexpr std::array kFailures = {
    PrefetchFailureSpec{invalid_url, "invalid_url", false, ErrorCode::not_video_page},
    PrefetchFailureSpec{invalid_request, "invalid_request", false, ErrorCode::invalid_input},
    PrefetchFailureSpec{ytdlp_missing, "ytdlp_missing", true, ErrorCode::failed},
    PrefetchFailureSpec{ytdlp_outdated, "ytdlp_outdated", true, ErrorCode::failed},
    PrefetchFailureSpec{permanent_unavailable, "permanent_unavailable", false, ErrorCode::video_unavailable},
    PrefetchFailureSpec{download_failed, "download_failed", false, ErrorCode::failed},
    PrefetchFailureSpec{cancelled, "cancelled", false, ErrorCode::failed},
};

}  // namespace

std::span<const PrefetchFailureSpec> prefetch_failures() { return kFailures; }

const PrefetchFailureSpec& prefetch_failure(PrefetchFailure failure) {
  for (const auto& spec : kFailures)
    if (spec.failure == failure) return spec;
  return kFailures.back();  // unreachable: every kind has its row (tests/contract checks it)
}

}  // namespace tarvoni::contract
