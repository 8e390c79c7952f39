/*
 * Carries a job from its sound to clips chosen by the service: audio pieces, transcript, chat
 * request, checked answer, then moments with loudness and titles. Each step needs the result of
 * the one before, and a failed extraction, transcription or chat ends the pass through fall_back;
 * an unreadable model list costs just a warning. AiAnalysis.applied becomes true only at the very
 * end, so an earlier exit leaves the local timing in force, with the cues kept if the transcript
 * was already made.
 */
#include "worker/ai/ai_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/utf8.hpp"
#include "worker/ai/ai_clip_choice.hpp"
#include "worker/ai/ai_transcription.hpp"
#include "worker/common/json_values.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

OrderedJson review(const std::string& status, const std::string& model, const std::string& message) {
  return OrderedJson{{"status", status}, {"model", model}, {"message", message}};
}

// Loudness facts of a window, as the local choice gives them.
void measure(Moment& moment, const std::vector<double>& per_second_db) {
  // Averages power, not decibels: -10 and -20 dB give (0.1 + 0.01) / 2 = 0.055, about -12.6 dB,
  // where a plain mean would say -15.
  double power = 0;
  int n = 0;
  double loudest = -1e9;
  // Takes each second the window touches: 10.4 to 12.5 covers seconds 10, 11 and 12. A negative
  // start counts from 0, and the window may reach past the end of the data.
  for (auto s = static_cast<std::size_t>(std::max(0.0, std::floor(moment.start)));
       s < per_second_db.size() && static_cast<double>(s) < moment.end; ++s, ++n) {
    power += std::pow(10.0, per_second_db[s] / 10.0);
    if (per_second_db[s] > loudest) {
      loudest = per_second_db[s];
      moment.peak = static_cast<double>(s);
    }
  }
  // The test for zero power keeps log10 away from 0, which would give minus infinity.
  moment.mean_db = n > 0 && power > 0 ? std::max(10.0 * std::log10(power / n), kSilenceDb) : kSilenceDb;
  // Maps -60 to 0 dB onto 0 to 100, so -15 dB scores 75.
  moment.score = std::clamp((moment.mean_db + 60.0) / 60.0 * 100.0, 0.0, 100.0);
  // With no measured second, for example without a loudness track, the peak falls back to the
  // start of the window.
  if (n == 0) moment.peak = moment.start;
}

}  // namespace

std::pair<double, double> ai_clip_length_range(const Json& options, double clip_seconds, double source_seconds) {
  double low = std::max(1.0, clip_seconds * 0.5);
  double high = clip_seconds + kPauseReach;
  if (text_or(options, "timing_mode") == "custom") {
    low = std::max(1.0, number_or(options, "custom_min_duration", 60));
    high = std::max(low, number_or(options, "custom_max_duration", 480));
  }
  // The source length caps the range last, and low follows high down so that low <= high holds: a
  // custom 60 to 480 on a 45 s source gives 45 to 45.
  high = std::min(high, source_seconds);
  low = std::min(low, high);
  return {low, high};
}

AiAnalysis run_ai_analysis(AiClient& client, const AiAnalysisInput& input, ToolRunner& runner, EventWriter& events) {
  AiAnalysis out;
  const AiServiceConfig& config = client.config();
  if (!config.any_input()) return out;
  if (!config.audio) {
    // No audio leaves the machine, so there is no transcript for the chat step either.
    out.review = review("disabled", "", "Input Audio nonaktif: tanpa transkrip, timing lokal dipakai.");
    events.activity("selecting_clips", "Input Audio nonaktif: tanpa transkrip, timing lokal dipakai.");
    return out;
  }
  if (!input.has_audio) {
    out.review = review("disabled", "", "Video tidak bersuara: tidak ada yang ditranskripsi, timing lokal dipakai.");
    return out;
  }
  if (!config.text_with_timestamp && !input.subtitles_wanted) return out;  // nothing would use a transcript

  // The client keeps this callback after the function returns, and it refers to runner, so runner
  // must outlive the client's later requests.
  client.should_stop = [&runner] { return runner.cancelled(); };
  // The client also serves other steps of the job, so this step's share is the difference from
  // here.
  const int requests_before = client.requests_made();
  std::string chat_model;
  // Stores the request count before it looks at the cancel, so a stopped job keeps its count but
  // gets neither review nor warning. chat_model is captured by reference and is still empty if the
  // failure comes before a model was chosen.
  auto fall_back = [&](const std::string& why) {
    out.requests = client.requests_made() - requests_before;
    if (runner.cancelled()) return;
    const std::string message = client.redact("LLM tidak dipakai (" + why + "); timing lokal dipakai.");
    out.review = review("fallback", chat_model, message);
    events.emit("warning", {{"stage", "selecting_clips"}, {"message", message}, {"ai_review", *out.review}});
  };

  events.progress("transcribing", 0, "Menghubungi layanan AI.");
  std::vector<std::string> listed;
  if (auto models = list_models(client)) {
    listed = std::move(*models);
  } else {
    if (runner.cancelled()) return out;
    events.warning(client.redact("Daftar model layanan AI tidak terbaca (" + models.error().message() +
                                 "); memakai model bawaan."));
  }
  const std::string transcription_model = choose_model(ModelTask::Transcription, listed, input.options);
  chat_model = choose_model(ModelTask::Chat, listed, input.options);

  // The job id keeps jobs that share a work folder apart, so removing this folder cannot delete
  // another job's pieces.
  const fs::path folder = fs::path(input.work_folder) / ("ai-audio-" + events.job_id());
  auto pieces = extract_audio_pieces(runner, input.ffmpeg, input.source, folder.string());
  if (!pieces) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fall_back(pieces.error());
    return out;
  }
  auto transcript = transcribe_pieces(
      client, transcription_model, *pieces, text_or(input.options, "subtitle_vocabulary"),
      [&](std::size_t done, std::size_t all) {
        events.progress("transcribing", static_cast<double>(done) * 100.0 / static_cast<double>(all),
                        "Mentranskripsi audio (" + std::to_string(done) + "/" + std::to_string(all) + ").");
      });
  {
    // Removed before the transcript is checked, so success and failure both clean up. The
    // error_code form keeps a failed deletion from throwing.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  if (!transcript) {
    fall_back("transkripsi gagal: " + transcript.error().message());
    return out;
  }
  // Set before the remaining exits, so subtitles can still use the transcript when the chat step
  // is off or fails.
  out.cues = transcript_cues(*transcript);
  events.activity("transcribing",
                  "Transkrip: " + std::to_string(transcript->words.size()) + " kata (" + transcription_model + ").");
  if (!config.text_with_timestamp) {
    out.review = review("disabled", "", "Input Text with timestamp nonaktif: timing lokal dipakai.");
    out.requests = client.requests_made() - requests_before;
    return out;
  }
  if (transcript->empty()) {
    fall_back("transkrip kosong");
    return out;
  }

  events.progress("selecting_clips", 0, "Meminta LLM memilih klip.");
  const auto [low, high] = ai_clip_length_range(input.options, input.clip_seconds, input.source_seconds);
  // The same limits go into the request and into the reading of the answer, so the service is held
  // to what it was asked.
  const ClipChoiceLimits choice{input.source_seconds, low, high, input.clip_count};
  const std::vector<double> per_second = input.track ? input.track->per_second() : std::vector<double>{};
  const Json request = clip_choice_request(chat_model, *transcript, per_second, input.faces, choice);
  auto answer = client.send_json("POST", "/chat/completions", &request, client.limits().chat);
  if (!answer) {
    fall_back("permintaan chat gagal: " + answer.error().message());
    return out;
  }
  auto clips = read_clip_choice(*answer, choice);
  if (!clips) {
    fall_back("jawaban tidak valid: " + clips.error().message());
    return out;
  }

  for (const auto& clip : *clips) {
    Moment moment;
    moment.start = clip.start;
    moment.end = clip.end;
    measure(moment, per_second);
    out.moments.push_back(moment);
  }
  // The loop below pairs moments with clips by index, so nothing in between may drop or reorder
  // entries.
  if (input.track) snap_to_pauses(out.moments, *input.track, input.source_seconds, low, high, kPauseReach);
  for (std::size_t i = 0; i < clips->size(); ++i) {
    const AiClip& clip = (*clips)[i];
    // The service's score replaces the one from loudness. Without it the loudness score stays, and
    // trending_potential_score is left out.
    if (clip.score) out.moments[i].score = *clip.score;
    OrderedJson fields{{"title", clip.title}, {"hook", clip.hook}};
    if (clip.score) fields["trending_potential_score"] = *clip.score;
    if (!clip.reason.empty()) fields["trending_reasons"] = OrderedJson::array({clip.reason});
    // The service's reason is its own words: marked as a name, shown as written in every language.
    fields["ai_review"] =
        review("applied", chat_model, clip.reason.empty() ? "Timing dipilih LLM." : isolated_name(clip.reason));
    out.clip_fields.push_back(std::move(fields));
  }
  out.applied = true;
  out.requests = client.requests_made() - requests_before;
  events.activity("selecting_clips", "LLM memilih " + std::to_string(clips->size()) + " klip (" + chat_model + ").");
  return out;
}

}  // namespace tarvoni::worker
