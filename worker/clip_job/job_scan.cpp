#include "worker/clip_job/job_stages.hpp"

#include <algorithm>
#include <cmath>
#include <future>

#include "worker/clip_job/moment_finder.hpp"
#include "worker/media/source_scan.hpp"

namespace tarvoni::worker {

namespace {

// Sources longer than this (seconds) are scanned for faces on their key frames only.
constexpr double kKeyFrameScanFrom = 120;
// Faces are looked for this far (seconds) around what is heard: a clip reaches at most its lead-in,
// its tail and a pause before a moment ends, all shorter than this, beyond its sounds.
constexpr double kFacesAroundSound = 2;

// Per second of the track, whether a moment could reach it: a second of speech or a loud
// reaction, or one within kFacesAroundSound of one.
std::vector<bool> seconds_near_sound(const LoudnessTrack& track) {
  const std::vector<SecondTraits> traits = second_traits(track, {});
  const auto reach = static_cast<std::ptrdiff_t>(std::ceil(kFacesAroundSound));
  const auto count = static_cast<std::ptrdiff_t>(traits.size());
  std::vector<bool> near(traits.size(), false);
  for (std::ptrdiff_t s = 0; s < count; ++s) {
    if (!traits[static_cast<std::size_t>(s)].interesting()) continue;
    for (std::ptrdiff_t t = std::max<std::ptrdiff_t>(0, s - reach); t <= std::min(count - 1, s + reach); ++t)
      near[static_cast<std::size_t>(t)] = true;
  }
  return near;
}

}  // namespace

std::vector<double> faces_per_second(const std::vector<FaceSample>& samples, double duration) {
  std::vector<double> seconds(static_cast<std::size_t>(std::ceil(duration)) + 1, 0.0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double from = samples[i].time;
    const double to = i + 1 < samples.size() ? samples[i + 1].time : duration;
    for (auto s = static_cast<std::size_t>(std::max(0.0, from)); s < seconds.size() && static_cast<double>(s) < to; ++s)
      seconds[s] = samples[i].faces.empty() ? 0.0 : 1.0;
  }
  return seconds;
}

void keep_face_samples(SourceLook& look) {
  for (const auto& sample : look.faces) {
    Json entry = face_sample_json(sample);
    entry["kind"] = "faces";
    look.analysis_samples.push_back(std::move(entry));
  }
}

// The sound and a quick scan of the key frames for faces (or the sampling that finds them, left
// to the choice): the loudness and where faces are on screen choose the moments; each chosen clip
// is then sampled a few times a second for its crop path.
Result<SourceLook> scan_job_source(const JobTools& job, const JobSettings& settings, const JobSource& job_source,
                                   const std::function<void(const SourceLook&)>& sound_known, bool faces_everywhere) {
  ToolRunner& runner = job.runner;
  EventWriter& events = job.events;
  const std::string& ffmpeg = job.ffmpeg;
  const SourceFile& source = job_source.file;
  const MediaInfo& media = job_source.media;
  SourceLook look;
  FramingChoice& framing = look.framing;
  std::optional<FaceDetector>& detector = look.detector;
  LoudnessTrack& track = look.track;
  std::vector<FaceSample>& scan = look.faces;
  framing = settings.framing;
  // The cascades are read beside the sound's measure where the sound comes first (below).
  std::future<Result<FaceDetector>> loading;
  if (framing.kind == FramingKind::FollowFace) loading = std::async(std::launch::async, load_face_detector);
  const auto detector_loaded = [&] {
    if (!loading.valid()) return;
    Result<FaceDetector> loaded = loading.get();
    if (!loaded) {
      events.warning(loaded.error().message() + " Klip memakai crop tengah.");
      framing.kind = FramingKind::Centre;
      framing.used = "center";
      framing.note = loaded.error();
    } else {
      detector.emplace(std::move(*loaded));
    }
  };
  const bool sound_first = media.has_audio && loading.valid() && !settings.lengthen_before;
  if (!sound_first) detector_loaded();
  SamplingRequest scan_request;
  scan_request.source = source.path;
  scan_request.source_width = media.width;
  scan_request.source_height = media.height;
  scan_request.duration = media.duration;
  scan_request.per_second = 0.5;
  // Key frames only where there are enough of them to matter: a short source may have a single
  // one, which the rate filter never repeats; its few frames are decoded whole.
  scan_request.key_frames_only = media.duration > kKeyFrameScanFrom;
  if (media.has_audio || detector) {
    StageProgress sound(events, "extracting_audio", 5);
    StageProgress faces(events, "detecting_faces", 10);
    const auto report_faces = [&](double done) { faces.report(std::min(99.0, done * 100), "Mencari wajah di video."); };
    // A face raises the score of a moment that is heard and makes none by itself, so on a source
    // with sound the sound is measured first, and the faces are looked for only where they can
    // matter: by the choice, around the moments that can still be chosen; for the AI service, near
    // all that is heard. The pictures of long silences or quiet music cost no search (most of a
    // long source's scan). A live hook's clip reaches back from its moment by its whole length:
    // it scans all.
    std::vector<bool> near;
    if (sound_first) {
      sound.report(0, "Mengukur kerasnya suara video.");
      Result<SourceScan> measured = scan_source(
          runner, ffmpeg, nullptr, scan_request, true,
          [&](double done) { sound.report(std::min(99.0, done * 100), "Mengukur kerasnya suara video."); },
          job_source.sound.get());
      detector_loaded();
      if (!measured) return fail(measured.error());
      track = std::move(measured->track);
      sound.report(100, "Suara video terukur.");
      if (sound_known) sound_known(look);
      // With no cascade after all, the clips are cut from the middle: no faces to look for.
      if (detector && faces_everywhere) {
        near = seconds_near_sound(track);
        scan_request.search_at = [&near](double time) {
          const auto second = static_cast<std::size_t>(std::max(0.0, time));
          return second < near.size() && near[second];
        };
        faces.report(0, "Mencari wajah di video.");
        scan = TRY(sample_faces(runner, ffmpeg, *detector, scan_request, report_faces));
      } else if (detector) {
        // A face weighs only on the moments that can still be chosen: the choice searches their
        // seconds alone (choose_moments).
        look.faces_by_choice = scan_request;
      }
    } else {
      // Otherwise the sound and the key frames' faces come from one decode.
      StageProgress& first = media.has_audio ? sound : faces;
      const char* doing = media.has_audio ? "Mengukur kerasnya suara video." : "Mencari wajah di video.";
      first.report(0, doing);
      // The sound's decoding started beside the probe serves a scan of the sound alone.
      SoundDecoding* started = detector ? nullptr : job_source.sound.get();
      if (!started && job_source.sound) job_source.sound->cancel();
      SourceScan scanned = TRY(scan_source(
          runner, ffmpeg, detector ? &*detector : nullptr, scan_request, media.has_audio,
          [&](double done) { first.report(std::min(99.0, done * 100), doing); }, started));
      track = std::move(scanned.track);
      scan = std::move(scanned.faces);
      if (media.has_audio) sound.report(100, "Suara video terukur.");
      if (detector) faces.report(0, "Mencari wajah di video.");
    }
    if (detector && !look.faces_by_choice) {
      if (scan.empty() && scan_request.key_frames_only) {
        scan_request.key_frames_only = false;
        scan = TRY(sample_faces(runner, ffmpeg, *detector, scan_request, report_faces));
      }
      keep_face_samples(look);
      faces.report(100, "Pencarian wajah selesai.");
    }
  }
  if (!framing.note.empty() && framing.kind == FramingKind::FollowFace)
    events.activity("detecting_faces", "Framing: " + framing.note + ".");
  return look;
}

}  // namespace tarvoni::worker
