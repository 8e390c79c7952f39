#pragma once
// How a clip is framed for its output ratio: which mode the options ask for, the crop window,
// the path of the crop over time when it follows the main face, and the ffmpeg video filter
// that draws it.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/mouth_motion.hpp"
#include "worker/media/output_ratio.hpp"

namespace tarvoni::worker {

enum class FramingKind {
  FollowFace,  // the crop follows the main face (centre when none is found)
  Centre,      // a fixed crop, centred and moved by the pan values
  Fit,         // the whole picture fitted in, on a blurred fill of itself
};

struct FramingChoice {
  FramingKind kind = FramingKind::Centre;
  std::string requested;  // the mode the options named ("auto" when none)
  std::string used;       // "face", "center" or "fit"
  std::string note;       // why a mode fell back, empty otherwise
  double zoom = 1;        // 1..2: a smaller crop of the same ratio
  double pan_x = 0;       // -1..1: where the fixed crop sits between the edges
  double pan_y = 0;
};

// Reads "framing_mode", "smart_layout_layout", "detect_faces", "smart_framing", "crop_zoom",
// "crop_pan_x" and "crop_pan_y". Modes: "auto" follows the face when face detection and smart
// framing are on; "face", "track", "follow", "smart", "speaker" follow the face; "center",
// "centre", "fill", "static" crop the centre; "fit", "contain", "letterbox", "blur" fit the
// whole picture. Layouts with several regions (split screens, camera over gameplay, stream
// maps) fall back to following the main face; "gameplay_only" fits the whole picture.
FramingChoice framing_choice(const Json& options);

// The largest crop of the output ratio inside the source, made smaller by the zoom; even sides.
struct CropSize {
  int width = 0;
  int height = 0;
};
CropSize crop_size(int source_width, int source_height, const OutputRatio& ratio, double zoom);

// Where the crop's top-left corner is at `time` seconds from the start of the clip (source px).
struct CropKey {
  double time = 0;
  double x = 0;
  double y = 0;
};

struct FollowTuning {
  double dead_zone = 0.08;     // of the crop's width/height: moves smaller than this are ignored
  double ease_seconds = 0.45;  // time constant of the easing towards a new place
  double hold_seconds = 3.0;   // a lost main face is waited for this long where it was last seen
  double max_speed = 0.75;     // of the source's width (height) a second: the crop never moves faster
};

// The crop path over the clip from face samples (times relative to the clip's start, in
// order). Faces are followed from sample to sample by their place and size (one person each);
// the main face is kept while it is seen and for the hold time after it is lost (turned away,
// passed in front of), wherever other faces are. A new main face is chosen among the faces seen
// then: the one that has stayed longest, weighed by its size; a face much smaller than the main
// face that was lost (someone in the background) is not taken while that one may come back.
// With `mouths` (measured for these samples) the face that speaks comes first: one whose mouth
// moves clearly more than every other face's for a second or more becomes the main face, from
// the moment it starts (the clip opens on it), whatever its size. With `sound` too (the sound's
// level over each sample's step, worker/media/sound_sync.hpp), a face whose mouth rises and falls
// with the sound clearly better than the others' speaks, and one whose picture changes most but
// does not follow the sound does not: a swaying, nodding listener does not take the crop.
// The crop eases towards the main face, ignores small moves and never moves faster than
// `max_speed`; without a main face it goes back to the centre. The keys are thinned out where the
// crop moves in a straight line (within half a pixel).
std::vector<CropKey> plan_crop_path(const std::vector<FaceSample>& samples, int source_width, int source_height,
                                    const CropSize& crop, const FollowTuning& tuning = {},
                                    const MouthMotion& mouths = {}, const std::vector<double>& sound = {});

// The crop path as a clip's record keeps it ("framing_path"): the keys' times (seconds from the
// clip's start) and the middle of the crop as fractions of the source, {"time", "x", "y"}.
Json framing_path_record(const std::vector<CropKey>& path, const CropSize& crop, int source_width, int source_height);

// The keys of a "framing_path" record for a crop of `crop`, the times moved by `time_shift`; keys
// that are not objects are skipped.
std::vector<CropKey> framing_path_keys(const Json& record, const CropSize& crop, int source_width, int source_height,
                                       double time_shift = 0);

// How far down the crop the framing centre the editor shows sits (a share of the crop's height).
inline constexpr double kFramingCentreDown = 0.42;

// A centre (a fraction of the frame) moved by a pan (-1..1) from `base` towards the near edge
// (negative) or the far edge (positive), by that share of the room on the side: the editor's
// mapping of its pan sliders.
double panned_centre(double base, double pan);

// The crop position of a fixed crop.
CropKey fixed_crop(int source_width, int source_height, const CropSize& crop, double pan_x, double pan_y);

// An ffmpeg expression of `t` that goes through the keys' x (or y) in straight lines and holds
// the first and last value outside them.
std::string path_expression(const std::vector<CropKey>& keys, bool vertical);

// The whole video filter: the crop (or the fit), the scale to the output size (lanczos when the
// crop is smaller than it), square pixels and 4:2:0 colour.
std::string framing_filter(const FramingChoice& choice, const CropSize& crop, const std::vector<CropKey>& path,
                           int output_width, int output_height);

}  // namespace tarvoni::worker
