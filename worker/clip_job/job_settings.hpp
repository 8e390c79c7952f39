#pragma once
// The settings of a clip job, read once from its command line and processing options: how many
// clips of which length range, the output ratios, framing, render, caption, channel name and logo choices.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/clip_job/job_options.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/render_settings.hpp"
#include "worker/media/subtitles.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

struct JobSettings {
  int clip_count = 5;
  double clip_seconds = 60;
  double shortest = 1;  // the range a clip's length may take once its ends sit in pauses
  double longest = 1e9;
  // A live hook's clip keeps at least `shortest`, taking the time before its moment; any other
  // clip follows its moment and a moment too short for the range gives no clip.
  bool lengthen_before = false;
  Json options = Json::object();
  OutputRatio ratio;
  std::vector<OutputRatio> extra_ratios;  // further variants of every clip
  std::string timing_mode = "smart";
  FramingChoice framing;
  RenderSettings render;
  CaptionStyle captions;
  std::vector<Cue> cues;
  std::string subtitle_mode = "auto";
  std::string subtitle_display_mode = "source";
  std::string channel_name;                 // drawn at the top of every clip, empty for none
  std::string logo;                         // the stored brand logo (app/brand_logo.hpp), empty for none
  std::string logo_position = "top_right";  // the page offers no other place
};

// The settings of the job's arguments; a message when a value is out of range or the options are
// no JSON.
Result<JobSettings> read_settings(const WorkerArguments& args);

}  // namespace tarvoni::worker
