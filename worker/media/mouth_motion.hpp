#pragma once
// How much each face's mouth moves from one sampled frame to the next: the change of the grey
// levels in the lower part of the face box, measured while the face holds its place (a face
// moving across the picture is not measured). A face that speaks keeps a high value for
// seconds; a listener, a picture on the wall or a still face in the background stays near
// nothing. The face follower reads it to prefer the one that speaks (worker/media/framing.hpp).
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
// in `previous` has none (0).
std::vector<double> mouth_motion(const cv::Mat& previous, const std::vector<FaceBox>& previous_faces,
                                 const cv::Mat& current, const std::vector<FaceBox>& faces);

// Decodes the frames `samples` were found in (the same request, the same pictures as
// sample_faces) and measures the mouth of each of their faces.
Result<MouthMotion> measure_mouth_motion(ToolRunner& runner, const std::string& ffmpeg, const FaceDetector& detector,
                                         const SamplingRequest& request, const std::vector<FaceSample>& samples);

// The mouth motion where it can make a difference (some sample shows two faces or more), else
// none; none either when the frames cannot be read again: the faces are then followed without it.
MouthMotion mouths_to_choose_by(ToolRunner& runner, const std::string& ffmpeg, const FaceDetector& detector,
                                const SamplingRequest& request, const std::vector<FaceSample>& samples);

}  // namespace tarvoni::worker
