/*
 * Cuts moments out of one or more recordings and joins them into a single video with one ffmpeg
 * command. The moments come either from the user's edited selection, checked against each
 * recording's real length, or from ranking speech and loudness across all recordings. Both routes
 * give a list whose entries point into the shared recordings vector by index, so that vector may
 * grow but must keep its order. The run then builds the inputs and filter graph from the list,
 * renders into a partial folder, and commits it together with a record of where each segment came
 * from.
 */
#include "worker/clip_job/highlight_reel.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "contract/highlight_selection.hpp"
#include "contract/job_options.hpp"
#include "core/json.hpp"
#include "worker/clip_job/audible_moments.hpp"
#include "worker/clip_job/moment_finder.hpp"
#include "worker/clip_job/result_folder.hpp"
#include "worker/clip_job/source_input.hpp"
#include "worker/common/json_values.hpp"
#include "worker/common/time_text.hpp"
#include "worker/media/clip_cutting.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/media_probe.hpp"
#include "worker/media/render_settings.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// The track is filled only when moments are chosen by loudness and the recording has audio;
// otherwise it stays as default constructed.
struct Recording {
  SourceFile source;
  MediaInfo media;
  LoudnessTrack track;
};

// A segment shorter than this has no picture to show once cut.
constexpr double kShortestSegment = 0.1;
// A segment may end this much after its recording (rounding of the page's times); it ends with it.
constexpr double kEndTolerance = 0.05;

// The reel's moments as the user edited them: every segment, in its order, with its own bounds.
// A segment's recording is one of the reel's, else it is opened and probed here.
Result<std::vector<ReelMoment>> selected_moments(const std::vector<contract::SelectedSegment>& segments,
                                                 std::vector<Recording>& recordings, ToolRunner& runner,
                                                 const std::string& ffprobe) {
  std::vector<ReelMoment> moments;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const auto& segment = segments[k];
    const std::string number = std::to_string(k + 1);
    auto source = local_source(segment.source);
    if (!source)
      return fail(ErrorCode::invalid_input,
                  "Segmen Highlight " + number + " tidak dapat dirender: " + source.error().message());
    // Matching by path means several segments of one recording share a single entry and a single
    // probe.
    auto known = std::ranges::find_if(recordings, [&](const Recording& r) { return r.source.path == source->path; });
    if (known == recordings.end()) {
      Recording recording;
      recording.source = std::move(*source);
      recording.media = TRY(probe_media(runner, ffprobe, recording.source.path));
      recordings.push_back(std::move(recording));
      // The push_back may have moved the vector's storage, so the iterator is taken afresh instead
      // of reused.
      known = recordings.end() - 1;
    }
    const double duration = known->media.duration;
    // For a 12 s recording an end of 12.04 passes and is cut back to 12 below, while 12.06 is
    // refused. A start gets no tolerance, since nothing would be left to show.
    if (segment.start >= duration || segment.end > duration + kEndTolerance)
      return fail(ErrorCode::invalid_input, "Segmen Highlight " + number + " melewati akhir rekamannya (" +
                                                display_to_string(round_ms(duration)) + " detik).");
    ReelMoment moment;
    // An index stays valid when a later segment appends another recording; a pointer or iterator
    // might not.
    moment.input = static_cast<std::size_t>(known - recordings.begin());
    moment.moment.start = segment.start;
    moment.moment.end = std::min(segment.end, duration);
    // Checked after the end was cut back: 11.95 to 12.04 in a 12 s recording leaves 0.05 s and is
    // refused. An end before its start gives a negative length and fails here too.
    if (moment.moment.end - moment.moment.start < kShortestSegment)
      return fail(ErrorCode::invalid_input, "Segmen Highlight " + number + " terlalu pendek untuk dirender.");
    moments.push_back(moment);
  }
  return moments;
}

}  // namespace

// Collects candidates from every recording, ranks them together, takes what fits the total
// maximum, then restores playing order. The loop is bounded by durations alone, so tracks needs an
// entry for each of them. The result may be empty, and total_min plays no part here.
std::vector<ReelMoment> choose_reel_moments(const std::vector<LoudnessTrack>& tracks,
                                            const std::vector<double>& durations, const ReelLimits& limits) {
  // The window is clip_max cut down to total_max, but never below clip_min: 20 and 600 give 20 s,
  // 20 and 15 give 15 s.
  const double length = std::max(limits.clip_min, std::min(limits.clip_max, limits.total_max));
  // The small addend keeps a quotient just under a whole number from losing a window; 600 / 20
  // gives 30. At least one window is asked for even if it is longer than total_max, and the total
  // check further down then drops it.
  const int most = std::max(1, static_cast<int>(std::floor(limits.total_max / length + 1e-9)));
  // Moments of speech come first (the most spoken first), then the loud moments of recordings
  // where nobody speaks: music or B-roll beside speech never makes a segment.
  struct Pooled {
    ReelMoment reel;
    bool spoken = false;
  };
  std::vector<Pooled> pooled;
  for (std::size_t i = 0; i < durations.size(); ++i) {
    const double duration = durations[i];
    const LoudnessTrack& track = tracks[i];
    const auto traits = second_traits(track, {});
    // One second marked as speech is enough to send the whole recording down the speech branch,
    // even if no moment comes out of it.
    const bool speaks = std::ranges::any_of(traits, [](const SecondTraits& t) { return t.speech; });
    std::vector<Moment> moments;
    if (speaks) {
      MomentLimits moment_limits;
      // No cap per recording, because the total maximum is applied only after all recordings have
      // been ranked against each other.
      moment_limits.count = std::numeric_limits<int>::max();
      moment_limits.shortest = limits.clip_min;
      moment_limits.longest = length;
      moments = audible_moments(find_moments(track, {}, duration, moment_limits), track);
    } else if (duration + 1e-6 < length) {
      // A recording shorter than one window is offered whole, as long as it reaches clip_min: with
      // a 20 s window, a 12 s recording becomes one 12 s candidate. A measured one must also be
      // audible; one without levels has nothing to judge.
      if (duration + 1e-6 >= limits.clip_min && (track.levels.empty() || !stays_inaudible(track, 0, duration))) {
        Moment whole;
        whole.end = duration;
        // This is a fixed ranking level, not a measurement, so short measured recordings tie with
        // each other and the stable sort leaves them in input order.
        whole.mean_db = track.levels.empty() ? kSilenceDb : -30;
        moments.push_back(whole);
      }
    } else if (track.levels.empty()) {
      // Without levels there is nothing to rank by, so the windows are only spread over the
      // duration.
      moments = spread_windows(duration, length, most);
    } else {
      moments = choose_loudest_windows(choice_levels(track, {}), duration, length, most);
      // Snapping may shorten a window by up to 1.5 s but not below clip_min: a 20 s window may end
      // up between 18.5 and 20 s.
      snap_to_pauses(moments, track, duration, std::max(limits.clip_min, length - 1.5), length);
      // Only segments that can be heard, without their inaudible openings and endings: the
      // windows above fill the whole recording, room tone and all.
      moments = audible_moments(moments, track);
      trim_inaudible_edges(moments, track, kLongestLeadIn, kLongestTail, limits.clip_min);
    }
    for (const auto& m : moments) pooled.push_back({{i, m}, speaks});
  }
  // Stable, so equal candidates keep the order of the inputs. A 10 s moment with score 0.9 counts
  // as 9 spoken seconds and goes before an 8 s one with score 1.0.
  std::stable_sort(pooled.begin(), pooled.end(), [](const Pooled& a, const Pooled& b) {
    if (a.spoken != b.spoken) return a.spoken;
    // Speech: the seconds said (score is the spoken share); otherwise the level.
    if (a.spoken)
      return a.reel.moment.score * (a.reel.moment.end - a.reel.moment.start) >
             b.reel.moment.score * (b.reel.moment.end - b.reel.moment.start);
    return a.reel.moment.mean_db > b.reel.moment.mean_db;
  });
  std::vector<ReelMoment> pool;
  for (auto& p : pooled) pool.push_back(p.reel);
  std::vector<ReelMoment> chosen;
  double total = 0;
  for (const auto& candidate : pool) {
    const double seconds = candidate.moment.end - candidate.moment.start;
    // A candidate that does not fit is passed over rather than ending the search, so a shorter,
    // lower-ranked one can still fill the gap: with a maximum of 30, lengths 20, 15 and 8 give 20
    // and 8.
    if (total + seconds > limits.total_max + 1e-6) continue;
    chosen.push_back(candidate);
    total += seconds;
  }
  // The ranking has done its work once the choice is made; from here the order is the playing
  // order.
  std::sort(chosen.begin(), chosen.end(), [](const ReelMoment& a, const ReelMoment& b) {
    return a.input != b.input ? a.input < b.input : a.moment.start < b.moment.start;
  });
  return chosen;
}

// Runs the whole job: checks the arguments, probes the recordings, settles the moments, renders,
// and commits the folder. TRY returns the first error to the caller, and job_completed is emitted
// only after the commit succeeded.
Status run_highlight_reel(const WorkerArguments& args, ToolRunner& runner, EventWriter& events) {
  // Missing or unreadable options leave an empty object, so the defaults below apply. Parsed text
  // may still be another JSON type, which is why later code checks is_object.
  Json options = Json::object();
  if (args.options_json)
    if (auto parsed = parse_json(*args.options_json)) options = std::move(*parsed);
  if (!args.output_dir || args.output_dir->empty())
    return fail(ErrorCode::invalid_input, "Folder output tidak valid: tidak diberikan.");

  std::vector<std::string> inputs;
  if (args.highlight_inputs) {
    auto list = parse_json(*args.highlight_inputs);
    if (!list || !list->is_array()) return fail(ErrorCode::invalid_input, "Daftar rekaman Highlight tidak valid.");
    // Entries that are not strings are skipped without an error; if none remain, the single input
    // path is the fallback.
    for (const auto& entry : *list)
      if (entry.is_string()) inputs.push_back(entry.get<std::string>());
  }
  if (inputs.empty() && args.input_path) inputs.push_back(*args.input_path);
  if (inputs.empty()) return fail("Pilih minimal satu rekaman.");
  // An edited compilation renders its selection exactly; otherwise the moments are chosen here.
  const auto selection =
      args.highlight_selection ? TRY(contract::parse_highlight_selection(*args.highlight_selection)) : std::nullopt;

  ReelLimits limits;
  limits.total_min = number_or(options, "highlight_total_min_seconds", 30);
  // Shorts change only the default maximum, 180 s instead of 600; a number in the options takes
  // its place in both cases.
  limits.total_max = number_or(options, "highlight_total_max_seconds", args.highlight_shorts ? 180 : 600);
  limits.clip_min = number_or(options, "highlight_clip_min_seconds", 0.5);
  limits.clip_max = number_or(options, "highlight_clip_max_seconds", 20);
  // The reel is upright only when asked; any other value renders landscape.
  const OutputRatio ratio = contract::job_option_text(options, "highlight_aspect") == "9:16"
                                ? OutputRatio{9, 16, "9:16"}
                                : OutputRatio{16, 9, "16:9"};
  const std::string aspect = ratio.text();

  events.emit("job_started", {{"stage", "validating_url"}, {"message", "Memeriksa rekaman Highlight."}});
  events.progress("validating_url", 0, "Memeriksa rekaman Highlight.");
  const std::string ffmpeg = TRY(resolve_tool(args.ffmpeg, "ffmpeg", "ffmpeg"));
  const std::string ffprobe = TRY(resolve_tool(args.ffprobe, "ffprobe", "ffmpeg"));
  std::vector<Recording> recordings;
  // Entries follow the order of the inputs. The first one matters most: it sets the output size
  // and the title.
  for (const auto& input : inputs) {
    Recording recording;
    recording.source = TRY(local_source(input));
    recording.media = TRY(probe_media(runner, ffprobe, recording.source.path));
    recordings.push_back(std::move(recording));
  }
  std::string music;
  if (args.highlight_music && !args.highlight_music->empty()) {
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be examined ends in
    // the same message as a missing file.
    if (!fs::is_regular_file(*args.highlight_music, error)) return fail("Berkas musik tidak tersedia.");
    music = *args.highlight_music;
  }
  events.progress("validating_url", 100, "Rekaman siap.");
  // Created only now, so a bad input, tool or music path fails before there is a result folder.
  ResultFolder result = TRY(ResultFolder::create(*args.output_dir, events.job_id()));

  std::vector<ReelMoment> moments;
  std::string note;  // what the user should know about the reel, in its record and its events
  if (selection) {
    events.progress("selecting_clips", 0, "Memeriksa segmen Highlight.");
    // This may append recordings that were not among the inputs, so the moments' indexes are valid
    // only against the vector as it is after this call.
    moments = TRY(selected_moments(*selection, recordings, runner, ffprobe));
  } else {
    std::vector<LoudnessTrack> tracks;
    std::vector<double> durations;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
      auto& r = recordings[i];
      events.progress("extracting_audio", 100.0 * static_cast<double>(i) / static_cast<double>(recordings.size()),
                      "Mengukur suara rekaman " + std::to_string(i + 1) + ".");
      // A recording without audio hands on its untouched track, which choose_reel_moments treats
      // as having no levels.
      if (r.media.has_audio) r.track = TRY(measure_loudness(runner, ffmpeg, r.source.path, {}));
      tracks.push_back(r.track);
      durations.push_back(r.media.duration);
    }
    events.progress("extracting_audio", 100, "Suara rekaman terukur.");
    events.progress("selecting_clips", 0, "Memilih momen Highlight.");
    moments = choose_reel_moments(tracks, durations, limits);
    // Two messages for an empty choice: if some recording reaches clip_min, length is not what
    // ruled it out, so the sound is named; otherwise the recordings are too short.
    if (moments.empty() && std::ranges::any_of(durations, [&](double d) { return d + 1e-6 >= limits.clip_min; }))
      return fail(
          ErrorCode::invalid_input,
          "Tidak ada momen Highlight yang layak: rekaman hanya berisi keheningan atau suara yang terlalu pelan.");
    if (moments.empty())
      return fail(ErrorCode::invalid_input, "Tidak ada momen Highlight yang muat: durasi rekaman terlalu pendek.");
    if (std::ranges::any_of(moments, [&](const ReelMoment& m) { return !recordings[m.input].media.has_audio; }))
      note = "Rekaman tanpa suara: momen Highlight-nya disebar merata, bukan dipilih dari yang menonjol.";
  }
  // The reel's length, used for render progress, the thumbnail, the minimum check and the reported
  // duration.
  double total = 0;
  for (const auto& m : moments) total += m.moment.end - m.moment.start;
  events.progress("selecting_clips", 100, "Terpilih " + std::to_string(moments.size()) + " momen.");

  // Every moment cropped to the reel's aspect at one size, then joined.
  RenderSettings render = render_settings(options);
  // The concat filter needs the same frame size from each segment, so the size is taken from the
  // first recording and the others are scaled to it.
  const auto [width, height] = output_size(recordings[0].media.width, recordings[0].media.height, ratio, render);
  std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y"};
  std::string graph;
  std::string joined;
  // Counts ffmpeg inputs, not moments, as a moment without audio takes two. With sound, silent,
  // sound, the videos are inputs 0, 1 and 3, the generated silence is 2, and music would be 4.
  int next_input = 0;
  for (std::size_t k = 0; k < moments.size(); ++k) {
    const auto& m = moments[k];
    const auto& r = recordings[m.input];
    const double seconds = m.moment.end - m.moment.start;
    // Placed before -i, these options apply to the input: ffmpeg seeks to the start and reads only
    // the moment, with timestamps starting near zero.
    argv.insert(argv.end(),
                {"-ss", display_to_string(m.moment.start), "-t", display_to_string(seconds), "-i", r.source.path});
    const int video_input = next_input++;
    std::string audio = std::to_string(video_input) + ":a:0";
    if (!r.media.has_audio) {
      // The concat below expects one audio stream per segment, so a silent recording gets
      // generated silence. That source has no end of its own, hence the same -t as the picture.
      argv.insert(argv.end(), {"-f", "lavfi", "-t", display_to_string(seconds), "-i", "anullsrc=r=48000:cl=stereo"});
      audio = std::to_string(next_input++) + ":a:0";
    }
    const CropSize crop = crop_size(r.media.width, r.media.height, ratio, 1);
    const CropKey at = fixed_crop(r.media.width, r.media.height, crop, 0, 0);
    const std::string k_text = std::to_string(k);
    // Frame rate, pixel shape, pixel format and audio layout are made equal for all segments so
    // that they can be joined. Lanczos is requested only when enlarging, such as a 608 wide crop
    // going to 1080.
    graph += "[" + std::to_string(video_input) + ":v:0]crop=" + std::to_string(crop.width) + ":" +
             std::to_string(crop.height) + ":" + display_to_string(at.x) + ":" + display_to_string(at.y) +
             ",scale=" + std::to_string(width) + ":" + std::to_string(height) +
             (crop.width < width ? ":flags=lanczos" : "") + ",fps=30,setsar=1,format=yuv420p[v" + k_text + "];[" +
             audio + "]aformat=sample_rates=48000:channel_layouts=stereo[a" + k_text + "];";
    // The concat filter takes its inputs segment by segment, picture then sound: [v0][a0][v1][a1].
    joined += "[v" + k_text + "][a" + k_text + "]";
  }
  graph += joined + "concat=n=" + std::to_string(moments.size()) + ":v=1:a=1[v][joined]";
  if (!music.empty()) {
    // The music loops without end, and duration=first in the mix stops it with the reel. It must
    // be added after all moments, because its index is the final value of next_input.
    argv.insert(argv.end(), {"-stream_loop", "-1", "-i", music});
    graph += ";[" + std::to_string(next_input) +
             ":a:0]volume=0.25,aformat=sample_rates=48000:channel_layouts=stereo[music];"
             "[joined][music]amix=inputs=2:duration=first:dropout_transition=0[a]";
  } else {
    // A pass-through that yields the same [a] label as the mix, so the -map arguments fit both
    // cases.
    graph += ";[joined]anull[a]";
  }
  const fs::path video = result.partial() / "highlight.mp4";
  argv.insert(argv.end(), {"-filter_complex", graph, "-map", "[v]", "-map", "[a]"});
  const auto encoder = encoder_arguments(render);
  argv.insert(argv.end(), encoder.begin(), encoder.end());
  // ffmpeg writes its progress as key=value lines to standard output, which the callback below
  // reads.
  argv.insert(argv.end(), {"-progress", "pipe:1", "-nostats", video.string()});
  events.progress("rendering", 0, "Merender Highlight.");
  int last_step = -1;
  auto run = TRY(runner.run(argv, [&](std::string_view line) {
    const double at = progress_seconds(line);
    if (at < 0 || total <= 0) return;
    // With a total of 40 s, reaching 10 s gives 25. The cap of 99 leaves 100 to be reported after
    // the thumbnail is written.
    const int step = static_cast<int>(std::min(99.0, at / total * 100));
    // Only a higher whole percentage is sent, so frequent progress lines do not repeat an event;
    // starting at -1 lets 0 through.
    if (step <= last_step) return;
    last_step = step;
    events.progress("rendering", step, "Merender Highlight.");
  }));
  if (!run.status.success()) return fail("ffmpeg gagal merender Highlight" + error_tail_suffix(run.stderr_tail) + ".");
  TRY_STATUS(write_thumbnail(runner, ffmpeg, video.string(), total, (result.partial() / "highlight.jpg").string()));
  events.progress("rendering", 100, "Highlight selesai dirender.");
  // The last check for cancellation before the result is saved.
  if (runner.cancelled()) return fail(std::string(kToolCancelled));

  events.progress("saving", 0, "Menyimpan hasil.");
  const bool below = total + 1e-6 < limits.total_min;
  if (below) {
    // Only one note is kept for the record, so an earlier one is sent as a warning now, before it
    // is replaced.
    if (!note.empty()) events.warning(note);
    note = "Highlight hanya " + display_to_string(round_ms(total)) + " detik, di bawah target minimum " +
           display_to_string(limits.total_min) + " detik: rekaman tidak punya cukup momen menonjol.";
  }
  // The compilation's segment mapping as the editors read it back: the segments with their
  // sources and output times, and the render settings a later run of the same reel needs.
  OrderedJson segments = OrderedJson::array();
  // Running position in the reel: moments of 20 and 8.5 s give 0 to 20 and 20 to 28.5. The sum
  // itself stays unrounded, so rounding does not build up over many segments.
  double at = 0;
  for (std::size_t k = 0; k < moments.size(); ++k) {
    const auto& m = moments[k];
    const auto& r = recordings[m.input];
    const double seconds = m.moment.end - m.moment.start;
    segments.push_back(OrderedJson{{"source_id", fs::path(r.source.path).filename().string()},
                                   {"source_path", r.source.path},
                                   {"source_start", round_ms(m.moment.start)},
                                   {"source_end", round_ms(m.moment.end)},
                                   {"source_duration", round_ms(r.media.duration)},
                                   {"order", k},
                                   {"output_start", round_ms(at)},
                                   {"output_end", round_ms(at + seconds)}});
    at += seconds;
  }
  // Music and intro come as JSON texts in the options (from the editors), else as flags.
  const auto edit_or_null = [&](const char* option, const std::optional<std::string>& flag) {
    auto text = options.is_object() && options.contains(option) && (*options.find(option)).is_string()
                    ? std::optional<std::string>((*options.find(option)).get<std::string>())
                    : flag;
    // Missing text, unreadable text and JSON other than an object all become null; none of them
    // fails the job.
    auto parsed = text ? parse_json(*text) : std::nullopt;
    return parsed && parsed->is_object() ? OrderedJson::parse(parsed->dump()) : OrderedJson(nullptr);
  };
  OrderedJson mapping{
      {"segments", segments},
      {"render", OrderedJson{{"aspect", aspect},
                             {"shorts", args.highlight_shorts},
                             {"background_music", edit_or_null("highlight_background_music", args.background_music)},
                             {"intro", edit_or_null("highlight_intro", args.intro)}}}};
  const std::string title = recordings[0].source.title + " Highlight";
  // Declared outside the callback because the completed event reuses these fields after the
  // commit.
  OrderedJson final_fields;
  const fs::path folder = TRY(result.commit(
      title,
      [&](const fs::path& final_dir) {
        // The paths must name the final folder, not the partial one the files were rendered into,
        // so they are built only once the commit supplies it.
        final_fields = OrderedJson{{"path", (final_dir / "highlight.mp4").string()},
                                   {"duration", round_ms(total)},
                                   {"thumbnail_path", (final_dir / "highlight.jpg").string()},
                                   {"segment_mapping", mapping},
                                   {"below_target_minimum", below},
                                   {"target_minimum_seconds", limits.total_min}};
        if (!note.empty()) final_fields["note"] = note;
        OrderedJson description{{"job_id", events.job_id()}, {"title", title}, {"highlight_reel", true},
                                {"aspect", aspect},          {"width", width}, {"height", height},
                                {"inputs", inputs}};
        for (const auto& [key, value] : final_fields.items()) description[key] = value;
        return Json::parse(to_compact_json(description));
      },
      "highlights.json"));
  // Sent after the commit, so a failed save ends without this warning.
  if (!note.empty()) events.warning(note);
  events.progress("saving", 100, "Hasil tersimpan.");
  OrderedJson completed{{"stage", "completed"},
                        {"progress", 100},
                        {"output_dir", folder.string()},
                        {"metadata_path", (folder / "highlights.json").string()},
                        {"message", "Highlight selesai dibuat."}};
  for (const auto& [key, value] : final_fields.items()) completed[key] = value;
  events.emit("job_completed", completed);
  return {};
}

}  // namespace tarvoni::worker
