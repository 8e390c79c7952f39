/*
 * Copies a parsed request into a plain record. The mode flag is matched first, the mode's own
 * value then goes to the member meant for that mode, and the remaining flags are read by name
 * whatever the mode is. Values are copied as text, with no check of numbers, JSON or flags that do
 * not belong to the mode.
 */
#include "worker/protocol/worker_arguments.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tarvoni::worker {

namespace {

// The empty flag stands for a request without a mode, which is the clip job. The array size is
// written out, so a new row needs the count raised too.
constexpr std::array<std::pair<std::string_view, Mode>, 7> kModes = {{
    {"", Mode::ClipJob},
    {"--probe-source-quality", Mode::ProbeSourceQuality},
    {"--resolve-playlist", Mode::ResolvePlaylist},
    {"--local-thumbnail", Mode::LocalThumbnail},
    {"--prefetch-source", Mode::PrefetchSource},
    {"--channel-from-url", Mode::ChannelFromUrl},
    {"--detect-local-channel", Mode::DetectLocalChannel},
}};

Mode mode_of(std::string_view flag) {
  if (flag == "--smart-layout-preview") return Mode::SmartLayoutPreview;
  for (const auto& [mode_flag, mode] : kModes)
    if (mode_flag == flag) return mode;
  // A flag that the request parser accepts but that has no match above ends here rather than as an
  // error; worker_arguments keeps its name in unsupported_flag.
  return Mode::Unsupported;
}

}  // namespace

WorkerArguments worker_arguments(const contract::WorkerRequest& request) {
  WorkerArguments args;
  const std::string_view flag = request.mode().flag;
  args.mode = mode_of(flag);
  if (args.mode == Mode::Unsupported) args.unsupported_flag = std::string(flag);
  const auto& value = request.mode_value();
  // At most one of these five tests holds, so the members of the other modes stay empty.
  if (args.mode == Mode::ResolvePlaylist) args.playlist_url = value;
  if (args.mode == Mode::LocalThumbnail) args.thumbnail_source = value;
  if (args.mode == Mode::PrefetchSource) args.prefetch_url = value;
  if (args.mode == Mode::ChannelFromUrl) args.channel_url = value;
  if (args.mode == Mode::DetectLocalChannel) args.channel_source = value;

  // Each member is named after its flag.
  args.url = request.value("--url");
  args.input_path = request.value("--input-path");
  args.job_id = request.value("--job-id");
  args.output_dir = request.value("--output-dir");
  args.temp_dir = request.value("--temp-dir");
  args.model_dir = request.value("--model-dir");
  args.download_output_dir = request.value("--download-output-dir");
  args.ffmpeg = request.value("--ffmpeg");
  args.ffprobe = request.value("--ffprobe");
  args.clip_count = request.value("--clip-count");
  args.clip_duration = request.value("--clip-duration");
  args.options_json = request.value("--options-json");
  args.thumbnail_dest = request.value("--thumbnail-dest");
  args.ai_config_stdin = request.has("--ai-config-stdin");
  args.highlight_reel = request.has("--highlight-reel");
  args.highlight_shorts = request.has("--highlight-shorts");
  args.force = request.has("--force");
  args.highlight_inputs = request.value("--highlight-inputs");
  args.highlight_music = request.value("--highlight-music");
  args.highlight_selection = request.value("--highlight-selection");
  args.background_music = request.value("--background-music");
  args.intro = request.value("--intro");
  return args;
}

// A parse error returns from TRY at once, before any record is built.
Result<WorkerArguments> parse_worker_arguments(const std::vector<std::string>& args) {
  return worker_arguments(TRY(contract::parse_worker_request(args)));
}

}  // namespace tarvoni::worker
