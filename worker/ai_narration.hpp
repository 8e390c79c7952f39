#pragma once
// Narration: speech from the AI service's "/audio/speech" when its "audio" input is on, else from
// espeak-ng on this machine. The voice test of the tools panel speaks one sample sentence.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/ai_service.hpp"
#include "worker/tool_runner.hpp"

namespace tarvoni::worker {

struct SpeechAudio {
  std::string bytes;  // a WAV file
  double seconds = 0;
  std::string engine;  // "provider" or "espeak-ng"
  std::string model;   // the service's model, or the espeak-ng voice
};

// The length of a PCM WAV file (its data chunk over its byte rate); nothing when it is none.
std::optional<double> wav_seconds(std::string_view bytes);

// `voice` "male" or "female"; `language` "id" or "en".
Result<SpeechAudio> speak_through_service(AiClient& client, const std::string& model, const std::string& voice,
                                          const std::string& text);
Result<SpeechAudio> speak_with_espeak(ToolRunner& runner, const std::string& text, const std::string& language,
                                      const std::string& voice);

// The sample sentence of the voice test.
std::string narration_sample_text(const std::string& language);

// The voice test's answer: engine "provider" speaks through the service (and fails without a
// configuration whose "audio" input is on: no silent fallback); "windows" and "edge" speak with
// espeak-ng offline. {"success", "engine", "voice", "language", and either "duration_seconds",
// "mime_type", "audio_base64", "model" or "error"}.
Json narration_test_answer(const std::string& engine, const std::string& voice, const std::string& language,
                           const std::optional<AiServiceConfig>& config, const AiLimits& limits = {});

}  // namespace tarvoni::worker
