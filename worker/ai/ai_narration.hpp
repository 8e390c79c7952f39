#pragma once
// Narration: speech from the AI service's "/audio/speech" when its "audio" input is on, else from
// espeak-ng on this machine. The voice test of the tools panel speaks one sample sentence.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/ai/ai_service.hpp"
#include "worker/common/tool_runner.hpp"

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
// configuration whose "audio" input is on: no silent fallback); "windows" speaks with espeak-ng
// offline; "edge" fails, since this worker has no such voice and the test promises no fallback.
// {"success", "engine", "voice", "language", and either "duration_seconds", "mime_type",
// "audio_base64", "model", "spoken_by" (contract/narration_test_answer.hpp) or "error"}.
Json narration_test_answer(const std::string& engine, const std::string& voice, const std::string& language,
                           const std::optional<AiServiceConfig>& config, const AiLimits& limits = {});

// The intro voice of a job's clips ("narration_enabled"): each clip's title (else the source's)
// spoken at the clip's start over its own sound, which is lowered meanwhile. Engine "provider"
// speaks through the service when its "audio" input is on; "edge" and "windows", and a provider
// without that input or whose request fails, speak with espeak-ng. Each clip gets its
// "narration_review" record ("fallback", with the reason, when espeak-ng spoke for another engine).
class ClipNarrator {
 public:
  // `work_folder` is made for the speech files and removed with the narrator.
  ClipNarrator(const Json& options, AiClient* client, ToolRunner& runner, std::string ffmpeg, std::string work_folder);
  ~ClipNarrator();
  ClipNarrator(const ClipNarrator&) = delete;
  ClipNarrator& operator=(const ClipNarrator&) = delete;
  bool wanted() const { return wanted_; }

  // Speaks `text` once for `clip` (later calls for the same clip reuse the speech) and lays it
  // over `clip_file` in place. A failure leaves the clip as it was and says so in the review.
  void narrate(int clip, const std::string& text, const std::string& clip_file, bool clip_has_audio);
  std::optional<OrderedJson> review(int clip) const;

 private:
  bool wanted_ = false;
  std::string engine_;
  std::string voice_;
  std::string language_;
  std::string speech_model_;
  AiClient* client_;
  ToolRunner& runner_;
  std::string ffmpeg_;
  std::string work_folder_;
  int clip_ = 0;
  std::optional<SpeechAudio> speech_;
  std::string speech_file_;
  std::map<int, OrderedJson> reviews_;
};

// Lays the WAV `voice` over the start of `clip_file` (replaced in place).
Status mix_intro_voice(ToolRunner& runner, const std::string& ffmpeg, const std::string& clip_file,
                       const std::string& voice, double voice_seconds, bool clip_has_audio);

}  // namespace tarvoni::worker
