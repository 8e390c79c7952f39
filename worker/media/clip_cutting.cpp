/*
 * Cuts a clip with ffmpeg, optionally leaving stretches out, and takes a still from a clip.
 * cut_arguments assembles one filter graph in a fixed order: kept stretches joined, picture
 * filter, subtitles, channel name, logo. cut_clip runs it and turns ffmpeg's progress lines into
 * percentages of the length that cut_seconds works out. The graph pieces depend on each other by
 * label: [kv] and [ka] carry the joined picture and sound, [v] the finished picture.
 */
#include "worker/media/clip_cutting.hpp"

#include <algorithm>
#include <charconv>

#include "core/json.hpp"

namespace tarvoni::worker {

// Expects at least one stretch, with times counted from the clip's start. The result ends in ";"
// so the caller can add the next chain directly. It names [0:a:0] outright, so the source must
// have sound.
std::string joined_stretches(const std::vector<KeptSpan>& kept) {
  const std::string n = std::to_string(kept.size());
  // A labelled stream can be consumed only once in a filter graph, so each stretch needs its own
  // copy.
  std::string graph = "[0:v:0]split=" + n;
  for (std::size_t i = 0; i < kept.size(); ++i) graph += "[sv" + std::to_string(i) + "]";
  graph += ";[0:a:0]asplit=" + n;
  for (std::size_t i = 0; i < kept.size(); ++i) graph += "[sa" + std::to_string(i) + "]";
  std::string pairs;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::string k = std::to_string(i);
    const std::string range = "start=" + display_to_string(kept[i].start) + ":end=" + display_to_string(kept[i].end);
    // trim keeps the original timestamps; resetting them to zero lets concat place each stretch
    // right behind the one before.
    graph += ";[sv" + k + "]trim=" + range + ",setpts=PTS-STARTPTS[tv" + k + "];[sa" + k + "]atrim=" + range +
             ",asetpts=PTS-STARTPTS[ta" + k + "]";
    // concat takes its inputs stretch by stretch, picture before sound: [tv0][ta0][tv1][ta1].
    pairs += "[tv" + k + "][ta" + k + "]";
  }
  return graph + ";" + pairs + "concat=n=" + n + ":v=1:a=1[kv][ka];";
}

std::string joined_sound(const std::vector<KeptSpan>& kept) {
  const std::string n = std::to_string(kept.size());
  std::string graph = "[0:a:0]asplit=" + n;
  for (std::size_t i = 0; i < kept.size(); ++i) graph += "[sa" + std::to_string(i) + "]";
  std::string parts;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::string k = std::to_string(i);
    graph += ";[sa" + k + "]atrim=start=" + display_to_string(kept[i].start) +
             ":end=" + display_to_string(kept[i].end) + ",asetpts=PTS-STARTPTS[ta" + k + "]";
    parts += "[ta" + k + "]";
  }
  // With v=0 concat takes and gives sound alone, so just the [ta] labels are listed.
  return graph + ";" + parts + "concat=n=" + n + ":v=0:a=1[ka];";
}

double cut_seconds(const CutRequest& request) {
  if (request.kept.empty()) return request.duration;
  double seconds = 0;
  // Stretches 0 to 4 and 6 to 10 of a 10 s clip make 8 s.
  for (const KeptSpan& span : request.kept) seconds += span.end - span.start;
  return seconds;
}

std::vector<std::string> cut_arguments(const CutRequest& request) {
  // -ss and -t stand before -i, so they limit what is read of the source and timestamps start near
  // zero at the cut.
  std::vector<std::string> args = {"-hide_banner",
                                   "-nostdin",
                                   "-v",
                                   "error",
                                   "-y",
                                   "-ss",
                                   display_to_string(request.start),
                                   "-t",
                                   display_to_string(request.duration),
                                   "-i",
                                   request.source};
  // Stretches left out go first, so everything after sees the clip's own time.
  const bool joined = !request.kept.empty();
  // Later filters are added with a comma, so video_filter must hold at least one filter.
  std::string graph =
      joined ? joined_stretches(request.kept) + "[kv]" + request.video_filter : "[0:v:0]" + request.video_filter;
  if (!request.subtitles_filter.empty()) graph += "," + request.subtitles_filter;
  if (!request.name_filter.empty()) graph += "," + request.name_filter;
  if (!request.logo.empty()) {
    // The logo is the second input, hence [1:v] below. It is laid over the picture last, so it
    // covers subtitles and name where they meet.
    args.insert(args.end(), {"-i", request.logo});
    std::string place = "main_w-overlay_w-main_w*0.04:main_h*0.04";
    if (request.logo_position == "top_left")
      place = "main_w*0.04:main_h*0.04";
    else if (request.logo_position == "bottom_left")
      place = "main_w*0.04:main_h-overlay_h-main_h*0.04";
    else if (request.logo_position == "bottom_right")
      place = "main_w-overlay_w-main_w*0.04:main_h-overlay_h-main_h*0.04";
    // yuv420p halves the colour planes, so sizes are kept even: a width of 181 becomes 180, and -2
    // picks an even height that keeps the logo's shape.
    graph += "[base];[1:v]scale=" + std::to_string(std::max(2, request.logo_width / 2 * 2)) +
             ":-2[logo];[base][logo]overlay=" + place + ",format=yuv420p";
  }
  graph += "[v]";
  // The joined stretches' sound comes out of the graph, so its loudness filter goes in there too.
  std::string sound = joined ? "[ka]" : "0:a:0?";
  // Without stretches the sound is mapped straight from the source, and the "?" lets a silent
  // source pass.
  if (joined && !request.audio_filter.empty()) {
    graph += ";[ka]" + request.audio_filter + "[kaf]";
    sound = "[kaf]";
  }
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-map", sound});
  // ffmpeg refuses -af on a stream that comes out of -filter_complex, so this is for directly
  // mapped sound only.
  if (!joined && !request.audio_filter.empty()) args.insert(args.end(), {"-af", request.audio_filter});
  // ffmpeg applies output options to the next file named, so the encoder's must come before the
  // output path.
  args.insert(args.end(), request.encoder.begin(), request.encoder.end());
  args.insert(args.end(), {"-progress", "pipe:1", "-nostats", request.output});
  return args;
}

double progress_seconds(std::string_view line) {
  constexpr std::string_view key = "out_time_us=";
  if (!line.starts_with(key)) return -1;
  line.remove_prefix(key.size());
  long long micros = 0;
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), micros);
  // Values that are not a number, such as "N/A" before the first frame, give -1 like lines with
  // other keys; 2500000 gives 2.5.
  if (error != std::errc() || micros < 0) return -1;
  return static_cast<double>(micros) / 1e6;
}

Status cut_clip(ToolRunner& runner, const std::string& ffmpeg, const CutRequest& request,
                const std::function<void(double)>& on_percent) {
  std::vector<std::string> argv = cut_arguments(request);
  argv.insert(argv.begin(), ffmpeg);
  auto run = TRY(runner.run(argv, [&](std::string_view line) {
    const double seconds = progress_seconds(line);
    const double length = cut_seconds(request);
    // Measured against the joined length: 2 s written of 8 kept is 25 percent. The cap covers
    // output running slightly past that length.
    if (seconds >= 0 && on_percent && length > 0) on_percent(std::min(100.0, seconds / length * 100.0));
  }));
  if (!run.status.success()) return fail("ffmpeg gagal memotong klip" + error_tail_suffix(run.stderr_tail) + ".");
  return {};
}

Status write_thumbnail(ToolRunner& runner, const std::string& ffmpeg, const std::string& clip, double clip_seconds,
                       const std::string& output) {
  // Takes the frame at the middle, 4.5 s into a 9 s clip; a negative length falls back to the
  // start. -update 1 makes ffmpeg write the output name as one image, not as a numbered series.
  auto run = TRY(runner.run({ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y", "-ss",
                             display_to_string(std::max(0.0, clip_seconds / 2.0)), "-i", clip, "-frames:v", "1", "-q:v",
                             "3", "-update", "1", output}));
  if (!run.status.success()) return fail("ffmpeg gagal membuat thumbnail" + error_tail_suffix(run.stderr_tail) + ".");
  return {};
}

}  // namespace tarvoni::worker
