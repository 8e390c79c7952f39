/*
 * Turns a JSON list of clips into one ffmpeg command and runs it. Options are checked and the
 * tools found first; then a probe of each clip settles the part to keep, whether it has sound and,
 * from the first clip, the frame size. Those facts feed one filter graph, built as text, whose
 * computed length also turns ffmpeg's position into a percentage. This code prints JSON lines on
 * standard output and failure text on standard error, and a host reading the lines relies on that
 * split.
 */
#include "worker/live/clip_merge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "worker/common/json_values.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Fixed notation with three decimals gives ffmpeg times to the millisecond and never an exponent:
// 9.5 becomes 9.500.
std::string num(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Flushed after each line, as a piped stdout is otherwise held back until its buffer fills.
// Invalid UTF-8, possible in a file path, is replaced instead of making dump() throw.
void emit(const Json& value) {
  const std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void progress(int percent, const std::string& message) {
  emit(Json{{"type", "multistream_merge_progress"}, {"progress", percent}, {"message", message}});
}

// Returns the exit code, so a caller can report and leave in one statement.
int failed(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// The framing of one clip into the merged frame.
std::string video_chain(std::size_t index, const MergeInput& input, int width, int height) {
  const MergeItem& item = input.item;
  std::string chain = "[" + std::to_string(index) + ":v]";
  // A zoom below this limit would print as 1.000 anyway, so without a pan the crop is left out.
  if (item.crop_zoom > 1.0001 || item.crop_pan_x != 0 || item.crop_pan_y != 0) {
    const std::string z = num(item.crop_zoom);
    // Pan moves the window within the margin the zoom leaves. For a width of 1920 at zoom 2 the
    // window is 960 wide and x is 0, 480 or 960 for pan -1, 0 or 1; at zoom 1 there is no margin
    // and pan has no effect.
    chain += "crop=w='iw/" + z + "':h='ih/" + z + "':x='(iw-iw/" + z + ")/2*(1+" + num(item.crop_pan_x) +
             ")':y='(ih-ih/" + z + ")/2*(1+" + num(item.crop_pan_y) + ")',";
  }
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  // A 1000x1000 clip in a 1280x720 frame: "fill" scales it to 1280x1280 and cuts the height to
  // 720, while any other layout scales it to 720x720 with 280 pixels of black on each side.
  if (item.layout == "fill")
    chain += "scale=" + w + ":" + h + ":force_original_aspect_ratio=increase,crop=" + w + ":" + h + ",";
  else
    chain += "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,pad=" + w + ":" + h +
             ":(ow-iw)/2:(oh-ih)/2:color=black,";
  // concat and xfade need inputs that agree in size, pixel shape and format, and xfade also in
  // frame rate and time base. Timestamps restart at 0 because the fade offsets are counted from
  // there.
  chain += "setsar=1,fps=30,format=yuv420p,trim=duration=" + num(input.duration) + ",setpts=PTS-STARTPTS,settb=AVTB[v" +
           std::to_string(index) + "]";
  return chain;
}

std::string audio_chain(std::size_t index, const MergeInput& input) {
  // A clip without sound gets generated silence in place of an input label, so each clip has an
  // audio stream to join. That silence is endless; the atrim below ends it.
  std::string chain = input.has_audio ? "[" + std::to_string(index) + ":a]aresample=48000,"
                                      : std::string("anullsrc=channel_layout=stereo:sample_rate=48000,");
  chain += "aformat=sample_fmts=fltp:channel_layouts=stereo";
  if (input.item.audio_gain_db != 0) chain += ",volume=" + num(input.item.audio_gain_db) + "dB";
  // Sound that ends before the picture is padded with silence, so every joint stays in step.
  chain += ",apad,atrim=duration=" + num(input.duration) + ",asetpts=PTS-STARTPTS[a" + std::to_string(index) + "]";
  return chain;
}

}  // namespace

Result<std::vector<MergeItem>> parse_merge_items(const std::string& json_text) {
  auto value = parse_json(json_text);
  if (!value || !value->is_array() || value->empty()) return fail("Daftar klip merge tidak valid.");
  std::vector<MergeItem> items;
  for (const auto& entry : *value) {
    // One bad entry rejects the whole list, so a clip is not dropped unnoticed from the result.
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string())
      return fail("Daftar klip merge tidak valid.");
    MergeItem item;
    item.path = entry["path"].get<std::string>();
    item.start = std::max(0.0, number_or(entry, "start", 0));
    // A missing or non-numeric end stays empty, which later means up to the end of the clip.
    if (const auto end = entry.find("end"); end != entry.end() && end->is_number()) item.end = end->get<double>();
    item.layout = text_or(entry, "layout", "fit");
    item.transition = text_or(entry, "transition", "");
    // The ranges keep the crop window of video_chain inside the picture: zoom is never below 1 and
    // pan never beyond the edge.
    item.crop_zoom = std::clamp(number_or(entry, "crop_zoom", 1), 1.0, 3.0);
    item.crop_pan_x = std::clamp(number_or(entry, "crop_pan_x", 0), -1.0, 1.0);
    item.crop_pan_y = std::clamp(number_or(entry, "crop_pan_y", 0), -1.0, 1.0);
    item.audio_gain_db = std::clamp(number_or(entry, "audio_gain_db", 0), -24.0, 12.0);
    items.push_back(std::move(item));
  }
  return items;
}

// Needs at least one input, since the first one's duration starts the running length. Durations
// must be those of the kept parts, because they place the fades.
MergeGraph build_merge_graph(const std::vector<MergeInput>& inputs, const std::string& transition, int width,
                             int height, bool normalize_audio) {
  std::string graph;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    graph += video_chain(i, inputs[i], width, height) + ";";
    graph += audio_chain(i, inputs[i]) + ";";
  }
  // These labels name everything joined so far; each pass joins one more clip to them and moves
  // them to the new output.
  std::string video = "v0";
  std::string audio = "a0";
  double length = inputs.front().duration;
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    const std::string& own = inputs[i].item.transition;
    // A clip's own transition wins over the merge's, and any value other than "fade" is a cut. The
    // first clip's is not read, as nothing precedes it.
    const bool fade = (own.empty() ? transition : own) == "fade";
    const std::string next_video = "vj" + std::to_string(i);
    const std::string next_audio = "aj" + std::to_string(i);
    // Half of either side is the most a fade may take: a 0.6 s clip gets 0.3 s. At 0.04 s or less,
    // about one frame at 30 fps, the joint becomes a cut.
    const double fade_length = std::min({kMergeFadeSeconds, length / 2, inputs[i].duration / 2});
    if (fade && fade_length > 0.04) {
      // The offset is where the fade starts in the joined video. Joining 4 s to 10 s with a 0.5 s
      // fade gives offset 9.5 and a new length of 13.5, as both clips share the overlap.
      graph += "[" + video + "][v" + std::to_string(i) + "]xfade=transition=fade:duration=" + num(fade_length) +
               ":offset=" + num(length - fade_length) + "[" + next_video + "];";
      graph += "[" + audio + "][a" + std::to_string(i) + "]acrossfade=d=" + num(fade_length) + "[" + next_audio + "];";
      length += inputs[i].duration - fade_length;
    } else {
      graph += "[" + video + "][" + audio + "][v" + std::to_string(i) + "][a" + std::to_string(i) +
               "]concat=n=2:v=1:a=1[" + next_video + "][" + next_audio + "];";
      length += inputs[i].duration;
    }
    video = next_video;
    audio = next_audio;
  }
  // The pass-through filters give the outputs fixed names however many clips there are; with one
  // clip, v0 and a0 come straight here.
  graph += "[" + video + "]null[vout];";
  // loudnorm can put out a higher sample rate than it was given, so the sound is brought back to
  // 48 kHz.
  graph +=
      "[" + audio + "]" +
      (normalize_audio ? "loudnorm=I=-14:TP=-1.5:LRA=11,aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo"
                       : "anull") +
      "[aout]";
  return {graph, length};
}

int run_merge_clips(const contract::WorkerRequest& request) {
  const auto items_text = request.value("--merge-clips");
  const std::string name = request.value("--merge-name").value_or("");
  const std::string transition = request.value("--merge-transition").value_or("cut");
  const auto output_dir = request.value("--output-dir");
  const bool normalize = request.has("--merge-audio-normalize");
  if (name.empty() || !output_dir) return failed("Merge membutuhkan --merge-name dan --output-dir.");
  if (transition != "cut" && transition != "fade") return failed("Transisi merge tidak valid.");
  auto items = parse_merge_items(*items_text);
  if (!items) return failed(items.error());
  auto ffmpeg = resolve_tool(request.value("--ffmpeg"), "ffmpeg", "ffmpeg");
  if (!ffmpeg) return failed(ffmpeg.error());
  auto ffprobe = resolve_tool(request.value("--ffprobe"), "ffprobe", "ffmpeg");
  if (!ffprobe) return failed(ffprobe.error());

  ToolRunner runner;
  progress(0, "Memeriksa klip");
  std::vector<MergeInput> inputs;
  int width = 0;
  int height = 0;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const MergeItem& item = (*items)[i];
    auto info = probe_media(runner, *ffprobe, item.path);
    if (!info) return failed(info.error().context("Klip " + std::to_string(i + 1) + " tidak dapat dibaca: "));
    // An end past the clip is cut back: start 5 and end 20 in a 12 s clip keep 7 s. The check
    // below also catches a start beyond the end, where the difference is negative.
    const double end = item.end ? std::min(*item.end, info->duration) : info->duration;
    if (end - item.start < 0.1)
      return failed("Klip " + std::to_string(i + 1) + ": bagian yang dipilih kosong (awal " + num(item.start) +
                    " s, durasi klip " + num(info->duration) + " s).");
    if (i == 0) {
      // yuv420p with libx264 needs even sides, so 1081 becomes 1080. The first clip sets the frame
      // for all the others.
      width = std::max(2, info->width / 2 * 2);
      height = std::max(2, info->height / 2 * 2);
    }
    inputs.push_back({item, end - item.start, info->has_audio});
    // Probing takes the first 5 percent: four clips report 1, 2, 3 and 5.
    progress(static_cast<int>(5 * (i + 1) / items->size()), "Memeriksa klip " + std::to_string(i + 1));
  }
  const MergeGraph graph = build_merge_graph(inputs, transition, width, height, normalize);

  std::error_code error;
  fs::create_directories(*output_dir, error);
  fs::path target = fs::path(*output_dir) / (name + ".mp4");
  // A taken name is not overwritten; the next tries are "name (2).mp4", "name (3).mp4" and so on.
  for (int n = 2; fs::exists(target, error); ++n)
    target = fs::path(*output_dir) / (name + " (" + std::to_string(n) + ").mp4");
  // Placed in the output folder so that the final rename stays within one file system.
  const fs::path partial = fs::path(*output_dir) / ("." + name + ".merging.mp4");

  std::vector<std::string> command{*ffmpeg, "-hide_banner", "-nostdin", "-y",      "-loglevel",
                                   "error", "-progress",    "pipe:1",   "-nostats"};
  for (const auto& input : inputs) {
    // Before -i these options apply to the input, so ffmpeg seeks to the start and reads just the
    // kept part.
    command.insert(command.end(), {"-ss", num(input.item.start), "-t", num(input.duration), "-i", input.item.path});
  }
  command.insert(
      command.end(),
      {"-filter_complex", graph.filter, "-map", "[vout]",   "-map",          "[aout]", "-c:v", "libx264", "-preset",
       "veryfast",        "-crf",       "20",   "-pix_fmt", "yuv420p",       "-c:a",   "aac",  "-b:a",    "160k",
       "-movflags",       "+faststart", "-f",   "mp4",      partial.string()});
  int last_percent = 5;
  auto run = runner.run(command, [&](std::string_view line) {
    if (!line.starts_with("out_time_us=")) return;
    const double seconds = std::atof(std::string(line.substr(12)).c_str()) / 1e6;
    // Encoding covers 5 to 99: at 10 s of a 20 s result this gives 5 + 47 = 52. 100 is kept for
    // after the rename.
    const int percent = std::clamp(5 + static_cast<int>(seconds / std::max(graph.duration, 0.1) * 94), 5, 99);
    // Progress only rises. A position that is not a number reads as 0, gives 5 and is dropped
    // here.
    if (percent <= last_percent) return;
    last_percent = percent;
    progress(percent, "Menggabungkan klip");
  });
  if (!run || !run->status.success()) {
    fs::remove(partial, error);
    return failed(tool_failure("ffmpeg gagal menggabungkan klip", run));
  }
  fs::rename(partial, target, error);
  if (error) {
    fs::remove(partial, error);
    return failed("Hasil merge tidak dapat disimpan: " + error.message());
  }
  progress(100, "Merge selesai");
  // The duration is the graph's computed length, not a measurement of the file, and the transition
  // is the merge's default even where clips had their own.
  emit(Json{{"type", "multistream_merge_completed"},
            {"output_path", target.string()},
            {"file_name", target.filename().string()},
            {"duration", std::round(graph.duration * 1000) / 1000},
            {"clip_count", inputs.size()},
            {"transition", transition},
            {"audio_normalized", normalize},
            {"width", width},
            {"height", height}});
  return 0;
}

}  // namespace tarvoni::worker
