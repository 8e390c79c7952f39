// The intro's still preview ("--intro-preview" for a clip of a result, "--intro-preview-source"
// for a source): one frame of the source with the intro's framing and its title burned in.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/atomic_file.hpp"
#include "worker/clip_job/job_options.hpp"
#include "worker/common/json_values.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/editor/render_inputs.hpp"
#include "worker/media/clip_cutting.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/media_probe.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

// Settles source, size and time first, then builds one filter chain and has ffmpeg write the frame
// under a temporary name. A clip supplies its recorded size and start; a bare source has neither,
// so the size flag and defaults serve.
Result<Json> run_intro_preview(const EditArguments& args) {
  auto intro = json_argument(args, "--intro");
  if (!intro || !intro->is_object()) return fail("Data intro tidak valid.");
  const std::string output = TRY(args.required("--intro-output"));
  const std::string ffmpeg = TRY(resolve_tool(args.value("--ffmpeg"), "ffmpeg", "ffmpeg"));
  const std::string ffprobe = TRY(resolve_tool(std::nullopt, "ffprobe", "ffmpeg"));
  std::string source;
  int width = 1080, height = 1920;
  double time = number_or(*intro, "frame_time", 0);
  if (auto metadata_path = args.value("--intro-preview")) {
    const ClipMetadata metadata = TRY(load_clip_metadata(*metadata_path, TRY(args.required("--clip-index"))));
    const auto found = result_source(metadata.document);
    if (!found) return fail("Video sumber klip ini tidak ditemukan.");
    source = *found;
    // Dividing and multiplying in whole numbers rounds down to an even size of at least 2: 1081
    // gives 1080, and 0 gives 2.
    width = std::max(2, static_cast<int>(number_or(metadata.clip(), "width", 1080))) / 2 * 2;
    height = std::max(2, static_cast<int>(number_or(metadata.clip(), "height", 1920))) / 2 * 2;
    // Without a frame time of its own, the intro shows the clip's start rather than the source's.
    if (!intro->contains("frame_time")) time = number_or(metadata.clip(), "start", 0);
  } else {
    source = TRY(args.required("--intro-preview-source"));
    const std::string size = args.value("--intro-output-size").value_or("1080x1920");
    // A size without an "x" keeps 1080 by 1920. A part that is not a number reads as 0 and so
    // becomes 2.
    const auto x = size.find('x');
    if (x != std::string::npos) {
      width = std::max(2, std::atoi(size.substr(0, x).c_str())) / 2 * 2;
      height = std::max(2, std::atoi(size.substr(x + 1).c_str())) / 2 * 2;
    }
  }
  // Another still frame only from inside the roots the host names (the host refuses any other
  // first); one from elsewhere is not read and the clip's own source serves.
  if (intro->contains("frame_source") && (*intro)["frame_source"].is_string() &&
      image_allowed((*intro)["frame_source"].get<std::string>()))
    source = (*intro)["frame_source"].get<std::string>();
  ToolRunner runner;
  const MediaInfo media = TRY(probe_media(runner, ffprobe, source));
  // A seek to the very end would give no picture, so the time stays 0.05 s short of it: 12 s in a
  // 10 s source becomes 9.95. A source shorter than that margin uses 0.
  time = std::clamp(time, 0.0, std::max(0.0, media.duration - 0.05));
  FramingChoice choice;
  choice.kind = intro->value("layout", std::string()) == "full" ? FramingKind::Fit : FramingKind::Centre;
  const OutputRatio ratio{width, height, "intro"};
  const CropSize crop = crop_size(media.width, media.height, ratio, 1);
  const double pan_x = std::clamp(number_or(*intro, "pan_x", 0), -1.0, 1.0);
  std::string chain =
      framing_filter(choice, crop, {fixed_crop(media.width, media.height, crop, pan_x, 0)}, width, height);
  // Both names derive from the output and so lie in its folder, which keeps the final rename on
  // one file system: intro.png gives intro.partial.png and intro.ass.
  const fs::path temporary = fs::path(output).replace_extension(".partial.png");
  const fs::path ass = fs::path(output).replace_extension(".ass");
  if (auto cue = intro_cue(intro, 10)) {
    // Seeking before the input restarts the time near 0, so a caption from 0 to 10 covers the
    // single frame whatever duration the intro asks for.
    cue->end = 10;
    CaptionStyle style;
    style.position = "center";
    style.fonts_dir = caption_fonts_dir();
    TRY_STATUS(platform::write_file_atomic(ass, ass_document({*cue}, style, width, height)));
    chain += "," + burn_in_filter(ass.string(), caption_fonts_dir());
  }
  auto run =
      runner.run({ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y", "-ss", display_to_string(time), "-i", source,
                  "-frames:v", "1", "-filter_complex", "[0:v:0]" + chain, "-update", "1", temporary.string()});
  std::error_code error;
  // ffmpeg reads this file while it runs, so it goes only afterwards, on success and failure
  // alike.
  fs::remove(ass, error);
  if (!run || !run->status.success()) {
    fs::remove(temporary, error);
    return fail(tool_failure("ffmpeg gagal membuat preview intro", run));
  }
  // The rename comes last, so a failed run leaves an earlier preview under the output name
  // untouched.
  fs::rename(temporary, output, error);
  if (error) return fail("Preview intro tidak dapat disimpan: " + error.message());
  return Json{{"path", output}};
}

}  // namespace tarvoni::worker
