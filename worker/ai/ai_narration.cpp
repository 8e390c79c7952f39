/*
 * Produces spoken WAV audio, from the AI service or from espeak-ng, and mixes it into the start of
 * clips. Both speech functions return a SpeechAudio whose length comes from wav_seconds.
 * narration_test_answer speaks one sample and reports it as JSON without switching engines.
 * ClipNarrator may fall back to espeak-ng; it keeps the current clip's speech in memory and in a
 * WAV file, and hands that file to mix_intro_voice, which replaces the clip. narrate fills the
 * records that review returns, so call review after it.
 */
#include "worker/ai/ai_narration.hpp"
#include "worker/common/json_values.hpp"

#include <cmath>
#include <cstring>

#include <filesystem>

#include "contract/narration_test_answer.hpp"
#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::worker {

namespace {

std::uint32_t little_endian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  // Starts at the highest byte and shifts down to the lowest, so the bytes 44 AC 00 00 (hex) read
  // as 0xAC44, which is 44100. The caller must make sure that size bytes exist from at onwards.
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The answer's audio must stay well under what the interface accepts (2,700,000 Base64 characters).
constexpr std::size_t kLongestSample = 2'000'000;

}  // namespace

// Walks the RIFF chunks after the 12-byte header until it meets "data". With a byte rate of 44100,
// a data chunk of 88200 bytes lasts 2 seconds.
std::optional<double> wav_seconds(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
  std::uint32_t byte_rate = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    std::uint64_t size = little_endian(bytes, at + 4, 4);
    // The byte rate lies 8 bytes into the chunk's body, hence at + 16, and reading it needs the
    // file to reach at + 20. If no "fmt " chunk came before the data, the rate is still 0 and the
    // result is nullopt instead of a division by zero.
    if (id == "fmt " && at + 20 <= bytes.size()) byte_rate = little_endian(bytes, at + 16, 4);
    if (id == "data") {
      // A stream written to a pipe (espeak-ng --stdout) may not know its length: the rest counts.
      const std::uint64_t rest = bytes.size() - (at + 8);
      if (size == 0 || size == 0xFFFFFFFFu || size > rest) size = rest;
      if (byte_rate == 0) return std::nullopt;
      return static_cast<double>(size) / byte_rate;
    }
    // RIFF pads chunks of odd size with one byte that the size does not count: a 17-byte chunk
    // moves on by 8 + 17 + 1 = 26.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// Any voice other than "male" gets the female one. A 2xx status is not enough: the body must also
// parse as WAV, since its length is needed for the mix.
Result<SpeechAudio> speak_through_service(AiClient& client, const std::string& model, const std::string& voice,
                                          const std::string& text) {
  const Json request{
      {"model", model}, {"input", text}, {"voice", voice == "male" ? "onyx" : "nova"}, {"response_format", "wav"}};
  const AiReply reply =
      TRY(client.send("POST", "/audio/speech", request.dump(), "application/json", client.limits().speech));
  if (reply.status < 200 || reply.status >= 300)
    return fail(client.redact("Layanan AI menolak permintaan suara (HTTP " + std::to_string(reply.status) + ")."));
  auto seconds = wav_seconds(reply.body);
  if (!seconds) return fail("Layanan AI tidak mengirim audio WAV.");
  return SpeechAudio{reply.body, *seconds, std::string(contract::kSpokenByProvider), model};
}

Result<SpeechAudio> speak_with_espeak(ToolRunner& runner, const std::string& text, const std::string& language,
                                      const std::string& voice) {
  const std::string program = TRY(resolve_tool(std::nullopt, "espeak-ng", "espeak-ng"));
  // Joins the language with an espeak-ng voice variant, for example "id+f3". A language other than
  // "en" becomes "id".
  const std::string espeak_voice = (language == "en" ? "en" : "id") + std::string(voice == "male" ? "+m3" : "+f3");
  std::string wav;
  // The audio arrives on standard output in pieces and is gathered in memory, so no file is
  // written here. The text goes in as one argument of its own.
  auto run = TRY(runner.run_raw({program, "-v", espeak_voice, "-s", "165", "--stdout", text},
                                [&](std::string_view bytes) { wav.append(bytes); }));
  if (!run.status.success()) return fail("espeak-ng gagal membuat suara" + error_tail_suffix(run.stderr_tail) + ".");
  auto seconds = wav_seconds(wav);
  if (!seconds) return fail("espeak-ng tidak menghasilkan audio WAV.");
  return SpeechAudio{std::move(wav), *seconds, std::string(contract::kSpokenByEspeak), espeak_voice};
}

std::string narration_sample_text(const std::string& language) {
  return language == "en" ? "Hello! This is a sample of the narration voice for your clips."
                          : "Halo! Ini contoh suara narasi untuk klip Anda.";
}

Json narration_test_answer(const std::string& engine, const std::string& voice, const std::string& language,
                           const std::optional<AiServiceConfig>& config, const AiLimits& limits) {
  Json answer{{"engine", engine}, {"voice", voice}, {"language", language}};
  // Starts as a failure so that the variable has a value before a branch replaces it; the empty
  // message does not reach the answer.
  Result<SpeechAudio> speech = fail("");
  if (engine == "provider") {
    if (!config || !config->audio) {
      answer["success"] = false;
      answer["error"] = "Provider AI membutuhkan Konfigurasi AI dengan input Audio aktif.";
      return answer;
    }
    AiClient client(*config, limits);
    std::vector<std::string> listed;
    // A failed model listing is not an error here: listed stays empty and choose_model falls back
    // to its default speech model.
    if (auto models = list_models(client)) listed = std::move(*models);
    speech = speak_through_service(client, choose_model(ModelTask::Speech, listed, Json::object()), voice,
                                   narration_sample_text(language));
    if (!speech) speech = fail(client.redact(speech.error()));
  } else if (engine == "edge") {
    // The test promises the chosen engine without a fallback: it fails, and tells what clips speak with.
    answer["success"] = false;
    answer["error"] = "Edge neural tidak tersedia di versi ini; klip dengan pilihan ini bersuara espeak-ng.";
    return answer;
  } else {
    ToolRunner runner;
    speech = speak_with_espeak(runner, narration_sample_text(language), language, voice);
  }
  // Base64 turns each 3 bytes into 4 characters, so 2,000,000 bytes become 2,666,668 characters,
  // below the 2,700,000 the interface accepts.
  if (speech && speech->bytes.size() > kLongestSample) speech = fail("Sampel suara terlalu panjang.");
  if (!speech) {
    answer["success"] = false;
    answer["error"] = speech.error();
    return answer;
  }
  answer["success"] = true;
  // Rounded to whole milliseconds: 2.34567 becomes 2.346.
  answer["duration_seconds"] = std::round(speech->seconds * 1000) / 1000;
  answer["mime_type"] = "audio/wav";
  answer["model"] = speech->model;
  answer[contract::kNarrationSpokenBy] = speech->engine;
  answer["audio_base64"] = base64_encode(speech->bytes);
  return answer;
}

ClipNarrator::ClipNarrator(const Json& options, AiClient* client, ToolRunner& runner, std::string ffmpeg,
                           std::string work_folder)
    : client_(client), runner_(runner), ffmpeg_(std::move(ffmpeg)), work_folder_(std::move(work_folder)) {
  // Only the JSON value true switches narration on; the string "true" or the number 1 does not.
  wanted_ = options.is_object() && options.contains("narration_enabled") && options["narration_enabled"] == true;
  engine_ = text_or(options, "narration_engine", "edge");
  voice_ = text_or(options, "narration_voice", "female") == "male" ? "male" : "female";
  language_ = text_or(options, "subtitle_target_language", "id") == "en" ? "en" : "id";
  // Chosen without asking the service for its models, so building a narrator sends no request. The
  // result is the model named in the options, or the default.
  speech_model_ = choose_model(ModelTask::Speech, {}, options);
}

// Removes the whole work folder with everything in it, so the folder must belong to this narrator
// alone. An empty speech_file_ means narrate never got as far as making the folder, and nothing is
// removed.
ClipNarrator::~ClipNarrator() {
  std::error_code ignored;
  if (!speech_file_.empty()) std::filesystem::remove_all(work_folder_, ignored);
}

// Works in two steps: speech is made when the clip number changes, then mixed into the file on
// each call. Only the current clip's speech is kept, so going back to an earlier clip speaks it
// again.
void ClipNarrator::narrate(int clip, const std::string& text, const std::string& clip_file, bool clip_has_audio) {
  if (!wanted_ || text.empty()) return;
  if (clip != clip_) {
    // Recorded before speaking, so a clip whose speech failed is not tried again by the next call
    // with the same number; that call ends at the speech_ check below.
    clip_ = clip;
    speech_.reset();
    std::string note;
    if (engine_ == "provider") {
      if (client_ && client_->config().audio) {
        auto spoken = speak_through_service(*client_, speech_model_, voice_, text);
        if (spoken)
          speech_ = std::move(*spoken);
        else
          note = client_->redact("Provider AI gagal (" + spoken.error().message() + "); suara offline dipakai.");
      } else {
        note = "Provider AI membutuhkan Konfigurasi AI dengan input Audio aktif; suara offline dipakai.";
      }
    } else if (engine_ == "edge") {
      // This worker has no Edge neural voice: espeak-ng speaks instead, and the review says so.
      note = "Edge neural tidak tersedia di versi ini; suara offline dipakai.";
    }
    // Reached with no speech for "edge", for other engine names and for a provider that could not
    // speak. The note tells these cases apart: it is empty when espeak-ng was the plain choice,
    // and then the review says "applied" instead of "fallback".
    if (!speech_) {
      auto offline = speak_with_espeak(runner_, text, language_, voice_);
      if (!offline) {
        reviews_[clip] = OrderedJson{{"status", "failed"}, {"model", ""}, {"message", offline.error()}};
        return;
      }
      speech_ = std::move(*offline);
    }
    speech_file_ = (std::filesystem::path(work_folder_) / ("clip-" + std::to_string(clip) + ".wav")).string();
    std::error_code made;
    std::filesystem::create_directories(work_folder_, made);
    if (auto written = platform::write_file_atomic(speech_file_, speech_->bytes); !written) {
      reviews_[clip] = OrderedJson{{"status", "failed"}, {"model", speech_->model}, {"message", written.error()}};
      // Without the file there is nothing to mix, so dropping the speech makes later calls for
      // this clip return early.
      speech_.reset();
      return;
    }
    reviews_[clip] = OrderedJson{{"status", note.empty() ? "applied" : "fallback"},
                                 {"model", speech_->model},
                                 {"message", note.empty() ? "Narasi intro: \"" + isolated_name(text) + "\"." : note}};
  }
  if (!speech_) return;
  // A failed mix overwrites the "applied" or "fallback" record written above, since the clip then
  // carries no narration.
  if (auto mixed = mix_intro_voice(runner_, ffmpeg_, clip_file, speech_file_, speech_->seconds, clip_has_audio); !mixed)
    reviews_[clip] = OrderedJson{{"status", "failed"}, {"model", speech_->model}, {"message", mixed.error()}};
}

std::optional<OrderedJson> ClipNarrator::review(int clip) const {
  auto found = reviews_.find(clip);
  return found == reviews_.end() ? std::nullopt : std::optional<OrderedJson>(found->second);
}

Status mix_intro_voice(ToolRunner& runner, const std::string& ffmpeg, const std::string& clip_file,
                       const std::string& voice, double voice_seconds, bool clip_has_audio) {
  // Assumes a name ending in a four-character extension: "clip.mp4" gives "clip.narrated.mp4". The
  // temporary file sits beside the clip, so the rename below stays within one folder.
  const std::string mixed = clip_file.substr(0, clip_file.size() - 4) + ".narrated.mp4";
  // With a voice of 2.5 seconds, the clip's own sound drops to 0.3 of its volume until 2.8
  // seconds. apad extends the voice with silence, duration=first ends the mix with the clip's
  // sound, and normalize=0 keeps amix from scaling both inputs down. The quotes protect the comma
  // in lt(t,...), which would otherwise end the filter.
  const std::string filter =
      clip_has_audio ? "[0:a]volume=0.3:enable='lt(t," + display_to_string(voice_seconds + 0.3) +
                           ")'[bg];[1:a]aresample=48000,apad[vo];[bg][vo]amix=inputs=2:duration=first:normalize=0[a]"
                     : "[1:a]aresample=48000,apad[a]";
  std::vector<std::string> argv = {ffmpeg,
                                   "-hide_banner",
                                   "-nostdin",
                                   "-v",
                                   "error",
                                   "-y",
                                   "-i",
                                   clip_file,
                                   "-i",
                                   voice,
                                   "-filter_complex",
                                   filter,
                                   "-map",
                                   "0:v",
                                   "-map",
                                   "[a]",
                                   "-c:v",
                                   "copy",
                                   "-c:a",
                                   "aac",
                                   "-b:a",
                                   "160k",
                                   "-movflags",
                                   "+faststart"};
  // Without a sound track in the clip, the padded voice has no end of its own; -shortest stops the
  // output with the video.
  if (!clip_has_audio) argv.push_back("-shortest");
  argv.push_back(mixed);
  auto run = TRY(runner.run(argv));
  std::error_code error;
  if (!run.status.success()) {
    std::filesystem::remove(mixed, error);
    return fail("ffmpeg gagal menambahkan narasi" + error_tail_suffix(run.stderr_tail) + ".");
  }
  // The clip is replaced only after ffmpeg succeeded, so a failed run leaves the original in
  // place.
  std::filesystem::rename(mixed, clip_file, error);
  if (error) return fail("Narasi tidak dapat disimpan: " + error.message());
  return {};
}

}  // namespace tarvoni::worker
