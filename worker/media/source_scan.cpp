/*
 * Chooses the cheapest ffmpeg run for what is asked: nothing, sound alone measured in parts, faces
 * alone, or both from a single decode. In the combined run pictures arrive as bytes for the
 * FaceSampler and levels as text lines for the LoudnessParser, and the results are moved into the
 * scan only once ffmpeg has succeeded.
 */
#include "worker/media/source_scan.hpp"

#include <algorithm>
#include <thread>

namespace tarvoni::worker {

Result<SourceScan> scan_source(ToolRunner& runner, const std::string& ffmpeg, const FaceDetector* detector,
                               const SamplingRequest& faces, bool with_sound,
                               const std::function<void(double)>& on_progress, SoundDecoding* sound) {
  SourceScan scan;
  const double duration = faces.duration;
  auto report = [&](double done) {
    if (on_progress) on_progress(std::clamp(done, 0.0, 1.0));
  };
  if (!detector) {
    if (!with_sound) return scan;
    scan.track = TRY(measure_loudness_in_parts(
        runner, ffmpeg, faces.source, loudness_parts(duration, std::thread::hardware_concurrency()),
        [&](double seconds) { report(duration > 0 ? seconds / duration : 0); }, sound));
    return scan;
  }
  if (!with_sound) {
    scan.faces = TRY(sample_faces(runner, ffmpeg, *detector, faces, report));
    return scan;
  }

  // Both from one decode: the pictures to standard output, the levels printed to standard error
  // (where ffmpeg's own messages go too; they are kept apart for the failure's text).
  FaceSampler sampler(*detector, faces);
  // Checked before the command is built, as the sampler needs the picture size to cut the byte
  // stream into pictures.
  if (!sampler.ready()) return fail("Ukuran video tidak diketahui; wajah tidak dapat dicari.");
  std::vector<std::string> argv = sampler.command(ffmpeg);
  // Appended after the sampler's own output, this becomes a second output of the same ffmpeg
  // process; its null format discards the sound once the filter has printed the levels.
  argv.insert(argv.end(),
              {"-map", "0:a:0", "-vn", "-sn", "-dn", "-af", loudness_filter("/dev/stderr"), "-f", "null", "-"});

  LoudnessParser parser(scan.track.frame_seconds);
  std::string errors;
  // The slower of the two counts: sound at 60 percent with faces at 40 reports 0.4. An unknown
  // duration reports 0.
  auto progress = [&] { report(std::min(duration > 0 ? parser.last_time() / duration : 0.0, sampler.done())); };
  auto run = TRY(runner.run_raw(
      argv,
      [&](std::string_view bytes) {
        sampler.feed(bytes);
        progress();
      },
      [&](std::string_view line) {
        // These prefixes mark the filter's printed metadata; other lines are ffmpeg's messages and
        // are kept for the failure text.
        if (line.starts_with("frame:") || line.starts_with("lavfi.")) {
          parser.feed(line);
          progress();
        } else {
          keep_tail(errors, line);
        }
      }));
  if (!run.status.success()) return fail("Suara dan gambar video tidak dapat dibaca" + error_tail_suffix(errors) + ".");
  scan.track.levels = parser.levels();
  scan.track.sounds = parser.sounds();
  scan.faces = sampler.take();
  return scan;
}

}  // namespace tarvoni::worker
