#pragma once
// The kinds of a failed prefetch, declared once: the "code" of the worker's "prefetch_failed"
// event, whether the user must act before the download can work (the event's "action_required",
// taken from here, never decided where the event is written), and the kind of job failure the
// queue treats it as (core's ErrorCode names, web/host/errors.ts). The page lists the same codes
// as PREFETCH_FAILURE_CODES in web/host/prefetchFailures.ts, checked against
// `tarvoni_command_list --prefetch-failure-codes`.
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::contract {

enum class PrefetchFailure {
  invalid_url,            // no http(s) address, or one yt-dlp finds no video on
  invalid_request,        // the host's request lacks what the prefetch needs
  ytdlp_missing,          // no yt-dlp to download with
  ytdlp_outdated,         // the site needs a newer yt-dlp than the one installed
  permanent_unavailable,  // the video is gone, private or blocked where the user is
  download_failed,        // anything else (the network, a slow site): tried again
  cancelled,
};

struct PrefetchFailureSpec {
  PrefetchFailure failure;
  std::string_view code;
  bool action_required;
  ErrorCode job_code;
};

std::span<const PrefetchFailureSpec> prefetch_failures();
const PrefetchFailureSpec& prefetch_failure(PrefetchFailure failure);

}  // namespace tarvoni::contract
