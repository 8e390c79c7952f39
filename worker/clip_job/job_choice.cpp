#include "worker/clip_job/job_stages.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/json.hpp"
#include "worker/clip_job/audible_moments.hpp"
#include "worker/clip_job/key_frame_faces.hpp"
#include "worker/clip_job/moment_finder.hpp"

namespace tarvoni::worker {

namespace {

// The service's moments that can be heard, each with its fields; the rest are said in a warning.
// When it chose nothing that can be heard, its choice goes and the local one takes over.
void keep_heard_choices(AiAnalysis& ai, const LoudnessTrack& track, EventWriter& events) {
  std::vector<Moment> moments;
  std::vector<OrderedJson> fields;
  for (std::size_t i = 0; i < ai.moments.size(); ++i)
    if (!stays_inaudible(track, ai.moments[i].start, ai.moments[i].end)) {
      moments.push_back(ai.moments[i]);
      fields.push_back(ai.clip_fields[i]);
    }
  const std::size_t dropped = ai.moments.size() - moments.size();
  if (dropped == 0) return;
  if (moments.empty()) {
    const OrderedJson& first = ai.clip_fields.front();
    const std::string model = first.contains("ai_review") ? first["ai_review"].value("model", "") : "";
    const std::string message =
        "LLM tidak dipakai (klip pilihannya terlalu pelan untuk didengar); timing lokal dipakai.";
    ai.review = OrderedJson{{"status", "fallback"}, {"model", model}, {"message", message}};
    events.emit("warning", {{"stage", "selecting_clips"}, {"message", message}, {"ai_review", *ai.review}});
    ai.applied = false;
  } else {
    events.warning(std::to_string(dropped) + " klip pilihan LLM dilewati: suaranya terlalu pelan untuk didengar.");
  }
  ai.moments = std::move(moments);
  ai.clip_fields = std::move(fields);
}

MomentLimits moment_limits(const JobSettings& settings) {
  MomentLimits limits;
  limits.count = settings.clip_count;
  limits.shortest = settings.shortest;
  limits.longest = settings.longest;
  limits.lengthen_before = settings.lengthen_before;
  return limits;
}

// The moments of the sound and the faces; with `key_frames`, the faces are searched there only
// where they can change the choice.
Result<std::vector<Moment>> local_choice(const LoudnessTrack& track, const std::vector<double>& faces, double duration,
                                         const MomentLimits& limits, KeyFrameFaces* key_frames) {
  if (!key_frames) return find_moments(track, faces, duration, limits);
  return find_moments_searching(track, duration, limits, key_frames->searching());
}

}  // namespace

std::vector<Moment> likely_moments(const JobSettings& settings, const JobSource& job_source,
                                   const LoudnessTrack& track) {
  return audible_moments(find_moments(track, {}, job_source.media.duration, moment_limits(settings)), track);
}

Result<std::vector<Moment>> choose_moments(const JobTools& job, const JobSettings& settings,
                                           const JobSource& job_source, SourceLook& look, AiAnalysis& ai) {
  EventWriter& events = job.events;
  const MediaInfo& media = job_source.media;
  const LoudnessTrack& track = look.track;
  std::vector<Moment> moments;
  // A clip whose sound stays too quiet to hear is none, whoever chose it.
  if (ai.applied && media.has_audio) keep_heard_choices(ai, track, events);
  if (ai.applied) {
    moments = ai.moments;
  } else if (media.has_audio) {
    // The faces left to the choice are searched where they can change it, in passes over the key
    // frames.
    std::optional<StageProgress> searching;
    std::optional<KeyFrameFaces> key_frames;
    if (look.faces_by_choice && look.detector) {
      searching.emplace(events, "detecting_faces", 10);
      searching->report(0, "Mencari wajah di video.");
      key_frames.emplace(job.runner, job.ffmpeg, *look.detector, *look.faces_by_choice, [&](double done) {
        searching->report(std::min(99.0, done * 100), "Mencari wajah di video.");
      });
    } else {
      events.progress("selecting_clips", 0, "Memilih momen terbaik.");
    }
    const std::vector<double> faces = faces_per_second(look.faces, media.duration);
    KeyFrameFaces* searched = key_frames ? &*key_frames : nullptr;
    // The clips already begin and end in the pauses around their moments.
    const MomentLimits limits = moment_limits(settings);
    moments = TRY(local_choice(track, faces, media.duration, limits, searched));
    if (moments.empty() && !settings.lengthen_before) {
      // Less speech than the shortest clip, even joined: its longest passage, shorter than asked.
      MomentLimits any_length = limits;
      any_length.count = 1;
      any_length.shortest = 0;
      moments = TRY(local_choice(track, faces, media.duration, any_length, searched));
      if (!moments.empty())
        events.warning("Ucapan di video ini lebih pendek dari durasi minimum klip (" +
                       display_to_string(settings.shortest) + " detik); klip dibuat dari bagian ucapan terpanjang (" +
                       display_to_string(std::round(kept_seconds(moments.front()) * 10) / 10) + " detik).");
    }
    if (key_frames) {
      look.faces = key_frames->samples();
      keep_face_samples(look);
      searching->report(100, "Pencarian wajah selesai.");
      events.progress("selecting_clips", 0, "Memilih momen terbaik.");
    }
    // A clip whose sound stays too quiet to hear is none.
    moments = audible_moments(std::move(moments), track);
    // Trying again gives the same answer: the source holds nothing to make a clip of.
    if (moments.empty())
      return fail(ErrorCode::invalid_input,
                  settings.timing_mode == "custom"
                      ? "Tidak ada momen yang layak dijadikan klip: video ini tidak berisi ucapan atau suara keras "
                        "sepanjang durasi minimum klip."
                      : "Tidak ada momen yang layak dijadikan klip: video ini tidak berisi ucapan atau suara keras.");
    if (static_cast<int>(moments.size()) < settings.clip_count)
      events.warning(std::to_string(moments.size()) + " momen ditemukan dari " + std::to_string(settings.clip_count) +
                     " yang diminta.");
  } else {
    events.warning("Video tidak bersuara; klip disebar merata di sepanjang video.");
    events.progress("selecting_clips", 0, "Memilih momen.");
    moments = spread_windows(media.duration, settings.clip_seconds, settings.clip_count);
  }
  if (moments.empty())
    return fail(ErrorCode::invalid_input, "Tidak ada klip yang muat di video ini (durasi terlalu pendek).");
  if (!ai.applied && !media.has_audio && static_cast<int>(moments.size()) < settings.clip_count)
    events.warning("Hanya " + std::to_string(moments.size()) + " dari " + std::to_string(settings.clip_count) +
                   " klip yang muat di video ini tanpa saling tumpang-tindih.");
  events.activity("selecting_clips", "Terpilih " + std::to_string(moments.size()) + " momen.");
  events.progress("selecting_clips", 100, "Momen terpilih.");
  return moments;
}

}  // namespace tarvoni::worker
