#pragma once
// Choosing clips through the AI service's chat completions: the request (the timestamped
// transcript with the loudness and face cues the worker measured), and the strict check of the
// answer {"clips":[{"start","end","title","hook","score","reason"}]} against the job.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/ai/ai_transcription.hpp"

namespace tarvoni::worker {

struct ClipChoiceLimits {
  double source_seconds = 0;
  double shortest = 1;  // seconds a clip may last
  double longest = 60;
  int count = 1;  // at most this many clips
};

struct AiClip {
  double start = 0;
  double end = 0;
  std::string title;
  std::string hook;
  std::string reason;
  std::optional<double> score;  // 0..100 when the service gave one
};

// How far outside the length range an answer may lie (the ends move into pauses afterwards).
inline constexpr double kLengthTolerance = 1.0;
// The transcript sent is cut at this many characters.
inline constexpr std::size_t kMaxTranscriptCharacters = 60'000;

// The chat completions request body. `loudness_db` and `faces` are per second of the source.
Json clip_choice_request(const std::string& model, const Transcript& transcript, const std::vector<double>& loudness_db,
                         const std::vector<double>& faces, const ClipChoiceLimits& limits);

// The clips of a chat completions answer, in the answer's order, or a message saying what is
// wrong (Indonesian, for the fallback event): no JSON content, no "clips" list, too many or no
// clips, a time outside the source, a length outside the limits, clips that overlap, no title,
// a score outside 0..100.
Result<std::vector<AiClip>> read_clip_choice(const Json& completion, const ClipChoiceLimits& limits);

}  // namespace tarvoni::worker
