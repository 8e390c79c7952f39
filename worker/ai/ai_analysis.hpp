#pragma once
// The AI step of a clip job, between the measurements (loudness, faces) and the render: with the
// user's service configured, the source's sound is transcribed (switch "audio") and the clips are
// chosen and titled through chat completions (switch "text_with_timestamp"). Whatever fails, the
// job goes on with its local choice; an event says why, and each clip's "ai_review" tells it.
//
// Nothing is sent when neither switch allows it, and no audio when "audio" is off (then there is
// no transcript, and the chat step is skipped too).
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "worker/ai/ai_service.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/loudness.hpp"
#include "worker/media/subtitles.hpp"
#include "worker/protocol/event_writer.hpp"

namespace tarvoni::worker {

struct AiAnalysisInput {
  std::string ffmpeg;
  std::string source;
  double source_seconds = 0;
  bool has_audio = false;
  const LoudnessTrack* track = nullptr;
  std::vector<double> faces;  // share of each second with a face on screen
  int clip_count = 1;
  double clip_seconds = 60;
  Json options = Json::object();
  bool subtitles_wanted = false;
  std::string work_folder;  // for the audio pieces; removed afterwards
};

struct AiAnalysis {
  bool applied = false;                  // `moments` come from the service
  std::vector<Moment> moments;           // the service's choice, ends in pauses
  std::vector<OrderedJson> clip_fields;  // per moment: title, hook, score, ai_review, ...
  std::optional<OrderedJson> review;     // "ai_review" of locally chosen clips (fallback, disabled)
  std::vector<Cue> cues;                 // the transcript's words, source seconds
  int requests = 0;
};

// The length range the service's clips must keep: the custom range in "custom" timing, else half
// to one and a half pause reaches over the clip length.
std::pair<double, double> ai_clip_length_range(const Json& options, double clip_seconds, double source_seconds);

// `client` is the job's one client (its request budget covers the narration too).
AiAnalysis run_ai_analysis(AiClient& client, const AiAnalysisInput& input, ToolRunner& runner, EventWriter& events);

}  // namespace tarvoni::worker
