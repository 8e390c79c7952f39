#pragma once
// The record of the clip job and of the one-shot modes that share its flags (source probes,
// thumbnail, prefetch, smart layout): the request's flags as named members.
#include <optional>
#include <string>
#include <vector>

#include "contract/worker_request.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

enum class Mode {
  ClipJob,             // --url / --input-path with --job-id (the default)
  ProbeSourceQuality,  // --probe-source-quality
  ResolvePlaylist,     // --resolve-playlist <url>
  LocalThumbnail,      // --local-thumbnail <path> --thumbnail-dest <file>
  PrefetchSource,      // --prefetch-source <url> --temp-dir <folder>
  ChannelFromUrl,      // --channel-from-url <url>
  DetectLocalChannel,  // --detect-local-channel <path>
  SmartLayoutPreview,  // --smart-layout-preview with --input-path / --url
  Unsupported,         // a mode of another room (the editor, the tools, live monitoring)
};

struct WorkerArguments {
  Mode mode = Mode::ClipJob;
  std::string unsupported_flag;  // the flag, for Mode::Unsupported

  std::optional<std::string> url;
  std::optional<std::string> input_path;
  std::optional<std::string> job_id;
  std::optional<std::string> output_dir;
  std::optional<std::string> temp_dir;
  std::optional<std::string> model_dir;
  std::optional<std::string> download_output_dir;
  std::optional<std::string> ffmpeg;
  std::optional<std::string> ffprobe;
  std::optional<std::string> clip_count;     // as given; checked by the clip job
  std::optional<std::string> clip_duration;  // as given; checked by the clip job
  std::optional<std::string> options_json;
  bool ai_config_stdin = false;
  bool highlight_reel = false;
  bool highlight_shorts = false;
  bool force = false;
  std::optional<std::string> highlight_inputs;  // a JSON array of paths
  std::optional<std::string> highlight_music;
  std::optional<std::string> highlight_selection;
  std::optional<std::string> background_music;  // JSON
  std::optional<std::string> intro;             // JSON

  std::optional<std::string> playlist_url;      // --resolve-playlist
  std::optional<std::string> thumbnail_source;  // --local-thumbnail
  std::optional<std::string> thumbnail_dest;    // --thumbnail-dest
  std::optional<std::string> prefetch_url;      // --prefetch-source
  std::optional<std::string> channel_url;       // --channel-from-url
  std::optional<std::string> channel_source;    // --detect-local-channel
};

// The record of a parsed request.
WorkerArguments worker_arguments(const contract::WorkerRequest& request);
// The same from argv (without the program name), refused as parse_worker_request refuses.
Result<WorkerArguments> parse_worker_arguments(const std::vector<std::string>& args);

}  // namespace tarvoni::worker
