/*
 * Produces narration audio as WAV bytes with a measured length, either from the AI service or from
 * the local espeak-ng program. Both ways end in the same WAV reader, which doubles as the check
 * that the output really is a WAV file. The voice test picks one way by engine name, speaks a
 * fixed sentence and turns the result or the error into one JSON answer.
 */
#include "worker/ai_narration.hpp"

#include <cmath>
#include <cstring>

#include "core/base64.hpp"

namespace tarvoni::worker {

namespace {

// Reads from the highest byte down, so the bytes 80 BB 00 00 give 0xBB80, or 48000. The caller
// must make sure that `size` bytes exist at `at`.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The answer's audio must stay well under what the interface accepts (2,700,000 Base64 characters).
constexpr std::size_t kLongestSample = 2'000'000;

}  // namespace

// Walks the chunks after the 12-byte RIFF header until "data". The "fmt " chunk has to come first,
// because it supplies the byte rate: 64000 data bytes at 32000 bytes a second make 2.0 seconds.
std::optional<double> wav_seconds(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
  std::uint32_t byte_rate = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    std::uint64_t size = little_endian(bytes, at + 4, 4);
    // The byte rate lies 8 bytes into the chunk's content, which itself follows an 8-byte header,
    // hence 16.
    if (id == "fmt " && at + 20 <= bytes.size()) byte_rate = little_endian(bytes, at + 16, 4);
    if (id == "data") {
      // A stream written to a pipe (espeak-ng --stdout) may not know its length: the rest counts.
      const std::uint64_t rest = bytes.size() - (at + 8);
      if (size == 0 || size == 0xFFFFFFFFu || size > rest) size = rest;
      // Without a rate there is nothing to divide by.
      if (byte_rate == 0) return std::nullopt;
      return static_cast<double>(size) / byte_rate;
    }
    // RIFF pads chunks to an even length: a 5-byte chunk moves the position by 14, not 13.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

Result<SpeechAudio> speak_through_service(AiClient& client, const std::string& model, const std::string& voice,
                                          const std::string& text) {
  const Json request{{"model", model},
                     {"input", text},
                     {"voice", voice == "male" ? "onyx" : "nova"},
                     {"response_format", "wav"}};
  const AiReply reply = TRY(client.send("POST", "/audio/speech", request.dump(), "application/json", client.limits().speech));
  if (reply.status < 200 || reply.status >= 300)
    return fail(client.redact("Layanan AI menolak permintaan suara (HTTP " + std::to_string(reply.status) + ")."));
  auto seconds = wav_seconds(reply.body);
  if (!seconds) return fail("Layanan AI tidak mengirim audio WAV.");
  return SpeechAudio{reply.body, *seconds, "provider", model};
}

Result<SpeechAudio> speak_with_espeak(ToolRunner& runner, const std::string& text, const std::string& language,
                                      const std::string& voice) {
  const std::string program = TRY(resolve_tool(std::nullopt, "espeak-ng", "espeak-ng"));
  // English with "male" gives "en+m3"; any language other than "en" falls to Indonesian, and any
  // other voice to "+f3".
  const std::string espeak_voice = (language == "en" ? "en" : "id") + std::string(voice == "male" ? "+m3" : "+f3");
  std::string wav;
  // The output may arrive in several parts, so each is appended to `wav`.
  auto run = TRY(runner.run_raw({program, "-v", espeak_voice, "-s", "165", "--stdout", text},
                                [&](std::string_view bytes) { wav.append(bytes); }));
  if (!run.status.success()) return fail("espeak-ng gagal membuat suara" + error_tail_suffix(run.stderr_tail) + ".");
  auto seconds = wav_seconds(wav);
  if (!seconds) return fail("espeak-ng tidak menghasilkan audio WAV.");
  return SpeechAudio{std::move(wav), *seconds, "espeak-ng", espeak_voice};
}

std::string narration_sample_text(const std::string& language) {
  return language == "en" ? "Hello! This is a sample of the narration voice for your clips."
                          : "Halo! Ini contoh suara narasi untuk klip Anda.";
}

Json narration_test_answer(const std::string& engine, const std::string& voice, const std::string& language,
                           const std::optional<AiServiceConfig>& config, const AiLimits& limits) {
  Json answer{{"engine", engine}, {"voice", voice}, {"language", language}};
  // Starts as a failure, which both branches below replace.
  Result<SpeechAudio> speech = fail("");
  if (engine == "provider") {
    if (!config || !config->audio) {
      answer["success"] = false;
      answer["error"] = "Provider AI membutuhkan Konfigurasi AI dengan input Audio aktif.";
      return answer;
    }
    AiClient client(*config, limits);
    std::vector<std::string> listed;
    // The test goes on when the listing fails, with a model chosen from an empty list.
    if (auto models = list_models(client)) listed = std::move(*models);
    speech = speak_through_service(client, choose_model(ModelTask::Speech, listed, Json::object()), voice,
                                   narration_sample_text(language));
    if (!speech) speech = fail(client.redact(speech.error()));
  } else {
    ToolRunner runner;
    speech = speak_with_espeak(runner, narration_sample_text(language), language, voice);
  }
  // 2,000,000 bytes become 2,666,668 Base64 characters, just within the interface's limit.
  if (speech && speech->bytes.size() > kLongestSample) speech = fail("Sampel suara terlalu panjang.");
  if (!speech) {
    answer["success"] = false;
    answer["error"] = speech.error();
    return answer;
  }
  answer["success"] = true;
  // Rounded to milliseconds: 2.34567 becomes 2.346.
  answer["duration_seconds"] = std::round(speech->seconds * 1000) / 1000;
  answer["mime_type"] = "audio/wav";
  answer["model"] = speech->model;
  answer["audio_base64"] = base64_encode(speech->bytes);
  return answer;
}

}  // namespace tarvoni::worker
