/*
 * Turns the argument list into one WorkerArguments record in a single pass from left to right.
 * Flags are compared by their exact text; one that carries a value takes the argument after it,
 * and mode flags also pass a check that keeps two different modes apart. Small tables cover flags
 * whose value is dropped and modes that are recognised but reported as unsupported. The first
 * error ends the pass, so the caller gets a whole record or one message.
 */
#include "worker/worker_arguments.hpp"

#include <array>
#include <string_view>

namespace tarvoni::worker {

namespace {

// Flags of other runs that carry a value and that this worker accepts without using.
constexpr std::array kIgnoredValueFlags = {
    "--diagnostics-path",
    "--youtube-session-profile",
    "--search-limit",
};
// Flags without a value that this worker accepts without using.
constexpr std::array<const char*, 0> kIgnoredSwitches = {};

// Mode flags of the host that this worker does not offer (yet), with whether they take a value.
struct OtherMode {
  std::string_view flag;
  // With false for a flag that does carry a value, that value would be read as the next flag and
  // refused as unknown.
  bool takes_value;
};
constexpr std::array kOtherModes = {
    OtherMode{"--gpu-tools", false},            OtherMode{"--diagnostics", false},
    OtherMode{"--gpu-benchmark", false},        OtherMode{"--multistream-search", true},
    OtherMode{"--multistream-compatibility", false},
};

// N is deduced, so an empty list works too: the loop runs zero times and the answer is false.
template <std::size_t N>
bool contains(const std::array<const char*, N>& list, std::string_view flag) {
  for (std::string_view entry : list)
    if (entry == flag) return true;
  return false;
}

}  // namespace

Result<WorkerArguments> parse_worker_arguments(const std::vector<std::string>& args) {
  WorkerArguments parsed;
  // Kept apart from parsed.mode, whose default ClipJob cannot show whether a mode flag was seen.
  std::optional<std::string> mode_flag;

  auto set_mode = [&](Mode mode, std::string_view flag) -> Status {
    // Compares flags, not Mode values: --diagnostics and --gpu-tools both become Unsupported yet
    // still conflict, while the same flag given twice passes.
    if (mode_flag && *mode_flag != flag)
      return fail("Only one worker mode may be given (" + *mode_flag + " and " + std::string(flag) + ").");
    mode_flag = std::string(flag);
    parsed.mode = mode;
    if (mode == Mode::Unsupported) parsed.unsupported_flag = std::string(flag);
    return {};
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= args.size()) return fail("Missing value for " + std::string(flag) + ".");
      // Moves the loop's own index, so its next ++i lands behind the value. The text is taken as
      // it stands: "--url --force" stores "--force" as the url and leaves the force switch off.
      return args[++i];
    };
    auto store = [&](std::optional<std::string>& slot) -> Status {
      // A repeated flag overwrites the earlier value, so the last one wins.
      slot = TRY(value());
      return {};
    };

    if (flag == "--url") TRY_STATUS(store(parsed.url));
    else if (flag == "--input-path") TRY_STATUS(store(parsed.input_path));
    else if (flag == "--job-id") TRY_STATUS(store(parsed.job_id));
    else if (flag == "--output-dir") TRY_STATUS(store(parsed.output_dir));
    else if (flag == "--temp-dir") TRY_STATUS(store(parsed.temp_dir));
    else if (flag == "--model-dir") TRY_STATUS(store(parsed.model_dir));
    else if (flag == "--download-output-dir") TRY_STATUS(store(parsed.download_output_dir));
    else if (flag == "--ffmpeg") TRY_STATUS(store(parsed.ffmpeg));
    else if (flag == "--ffprobe") TRY_STATUS(store(parsed.ffprobe));
    else if (flag == "--clip-count") TRY_STATUS(store(parsed.clip_count));
    else if (flag == "--clip-duration") TRY_STATUS(store(parsed.clip_duration));
    else if (flag == "--options-json") TRY_STATUS(store(parsed.options_json));
    else if (flag == "--thumbnail-dest") TRY_STATUS(store(parsed.thumbnail_dest));
    else if (flag == "--ai-config-stdin") parsed.ai_config_stdin = true;
    else if (flag == "--highlight-reel") parsed.highlight_reel = true;
    else if (flag == "--highlight-shorts") parsed.highlight_shorts = true;
    else if (flag == "--force") parsed.force = true;
    else if (flag == "--highlight-inputs") TRY_STATUS(store(parsed.highlight_inputs));
    else if (flag == "--highlight-music") TRY_STATUS(store(parsed.highlight_music));
    else if (flag == "--highlight-selection") TRY_STATUS(store(parsed.highlight_selection));
    else if (flag == "--highlight-aspect") TRY_STATUS(store(parsed.highlight_aspect));
    else if (flag == "--background-music") TRY_STATUS(store(parsed.background_music));
    else if (flag == "--intro") TRY_STATUS(store(parsed.intro));
    else if (flag == "--smart-layout-preview") TRY_STATUS(set_mode(Mode::SmartLayoutPreview, flag));
    else if (flag == "--prefetch-source") {
      // The mode is set before the value is read, so a second mode flag without a value is
      // reported as a conflict, not as a missing value.
      TRY_STATUS(set_mode(Mode::PrefetchSource, flag));
      TRY_STATUS(store(parsed.prefetch_url));
    } else if (flag == "--channel-from-url") {
      TRY_STATUS(set_mode(Mode::ChannelFromUrl, flag));
      TRY_STATUS(store(parsed.channel_url));
    } else if (flag == "--detect-local-channel") {
      TRY_STATUS(set_mode(Mode::DetectLocalChannel, flag));
      TRY_STATUS(store(parsed.channel_source));
    }
    else if (flag == "--probe-source-quality") TRY_STATUS(set_mode(Mode::ProbeSourceQuality, flag));
    else if (flag == "--resolve-playlist") {
      TRY_STATUS(set_mode(Mode::ResolvePlaylist, flag));
      TRY_STATUS(store(parsed.playlist_url));
    } else if (flag == "--local-thumbnail") {
      TRY_STATUS(set_mode(Mode::LocalThumbnail, flag));
      TRY_STATUS(store(parsed.thumbnail_source));
    } else if (contains(kIgnoredValueFlags, flag)) {
      // The value is dropped but must still be consumed: in "--search-limit 5" the 5 would
      // otherwise be refused as an unknown argument.
      TRY(value());
    } else if (contains(kIgnoredSwitches, flag)) {
      // accepted, not used
    } else {
      bool known = false;
      for (const auto& other : kOtherModes) {
        if (other.flag != flag) continue;
        known = true;
        TRY_STATUS(set_mode(Mode::Unsupported, flag));
        if (other.takes_value) TRY(value());
      }
      if (!known) return fail("Unknown argument: " + std::string(flag));
    }
  }
  // Values that a mode needs from other flags are not checked here: an empty list succeeds as a
  // ClipJob without a job id.
  return parsed;
}

}  // namespace tarvoni::worker
