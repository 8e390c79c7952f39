#pragma once
// The one-shot probes of a source before it is queued: its resolution and quality
// ("--probe-source-quality"), the channel of a web video ("--channel-from-url") and of a local
// file ("--detect-local-channel"). Each answers the worker's JSON result unchanged.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "contract/worker_request.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

// The link-resolved absolute path of an existing file or folder; nothing when it cannot be had.
std::optional<std::filesystem::path> canonical_existing_path(const std::filesystem::path& path);

// Sets the worker's source flag for a source mode: "--input-path <canonical path>" for "local",
// "--url <address>" for "url". Local failures give "Local video file is unavailable." and
// "Unsupported local video file."; an address that is not http(s), or another mode, gives
// `invalid_source`.
Status set_source(contract::WorkerRequest& request, std::string_view source, std::string_view source_mode,
                  std::string_view invalid_source);

Result<Json> probe_source_quality(app::AppHandle& app, std::string_view source, std::string_view source_mode,
                                  bool use_youtube_session, const WorkerSearch& search = {});

// The blocking parts of the channel probes (the commands check and label around them).
Result<Json> probe_channel_from_url(app::AppHandle& app, std::string_view url, const WorkerSearch& search = {});
Result<Json> detect_local_source_channel(app::AppHandle& app, std::string_view path, const WorkerSearch& search = {});

}  // namespace tarvoni::processing
