#pragma once
// The worker's command line: one mode per start, chosen by a flag, plus the values of that mode.
#include <optional>
#include <string>
#include <vector>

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
  Unsupported,         // a mode flag that this worker knows of but does not offer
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
  std::optional<std::string> highlight_inputs;     // a JSON array of paths
  std::optional<std::string> highlight_music;
  std::optional<std::string> highlight_selection;
  std::optional<std::string> highlight_aspect;     // "16:9" or "9:16"
  std::optional<std::string> background_music;     // JSON
  std::optional<std::string> intro;                // JSON

  std::optional<std::string> playlist_url;     // --resolve-playlist
  std::optional<std::string> thumbnail_source; // --local-thumbnail
  std::optional<std::string> thumbnail_dest;   // --thumbnail-dest
  std::optional<std::string> prefetch_url;     // --prefetch-source
  std::optional<std::string> channel_url;      // --channel-from-url
  std::optional<std::string> channel_source;   // --detect-local-channel
};

// Every flag and every value is its own argument (argv without the program name). Flags that
// belong to other runs of the host (highlight reel, diagnostics path, browser profile, ...) are
// accepted and ignored here; an unknown flag, a flag without its value, or two mode flags are
// refused with a message naming the argument.
Result<WorkerArguments> parse_worker_arguments(const std::vector<std::string>& args);

}  // namespace tarvoni::worker
