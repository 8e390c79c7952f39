#pragma once
// How much each face's mouth moves from one sampled frame to the next: the change of the grey
// levels in the lower part of the face box, measured while the face holds its place (a face
// moving across the picture is not measured) and on the face as it moved: the head's shift is
// read from the upper part of the face (eyes, brows, nose) and taken out, and a share of what is
// left of a change in that upper part (a roll of the head, light, compression) is taken off the
// mouth's.
// A face that speaks keeps a high value for seconds; a listener, however detailed and however
// their head sways, a picture on the wall or a still face in the background stays near nothing.
// The face follower reads it to prefer the one that speaks (worker/media/framing.hpp).
#include <string>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/face_detection.hpp"

namespace tarvoni::worker {

// The mouth motion of every face of every sample (grey levels, 0..255, in the order of the
// sample's faces); a sample without a frame before it has none for its faces (0).
using MouthMotion = std::vector<std::vector<double>>;

// The mouth motion of `faces` (boxes in `current`) from `previous` (where `previous_faces` were
// found) to `current`: two grey pictures of one size. A face with no face of its place and size
// in `previous` has none (0); the mouth is measured where that face was, followed to `current`
// by the head's own shift.
std::vector<double> mouth_motion(const cv::Mat& previous, const std::vector<FaceBox>& previous_faces,
                                 const cv::Mat& current, const std::vector<FaceBox>& faces);

// A clip's faces with the mouth motion that chooses between them.
struct FacesAndMouths {
  std::vector<FaceSample> samples;
  MouthMotion mouths;  // one entry a sample, or none
};

// Samples the faces of the span (sample_faces) and measures their mouths from the same decoded
// frames as they come (the last frame is kept, nothing is decoded twice). The mouths are kept
// only where they can make a difference (some sample shows two faces or more), else none.
Result<FacesAndMouths> sample_faces_and_mouths(ToolRunner& runner, const std::string& ffmpeg,
                                               const FaceDetector& detector, const SamplingRequest& request);

}  // namespace tarvoni::worker
