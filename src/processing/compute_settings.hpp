#pragma once
// The user's compute choices travel to the worker as environment variables, checked here.
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"

namespace tarvoni::processing {

// Checks compute_backend, video_encoder, vision_backend, whisper_model, gpu_preset and gpu_index
// (in this order, stopping at the first invalid one) and sets ZEDODAVIVIR_DEVICE,
// ZEDODAVIVIR_VIDEO_ENCODER, ZEDODAVIVIR_VISION_BACKEND, ZEDODAVIVIR_MODEL (not for "auto"),
// ZEDODAVIVIR_GPU_PRESET and ZEDODAVIVIR_GPU_INDEX on the command. Options that are no object
// behave as an object without these keys.
Status apply_compute_settings(platform::ProcessOptions& command, const Json& options);

}  // namespace tarvoni::processing
