/*
 * Turns the user's compute options into environment variables on the worker's command. Each text
 * option is read with a default, held against a short list of accepted words and set before the
 * next one is read, so a refusal leaves the earlier variables on the command. The choices are not
 * independent: the nvenc encoder overrules both the device and the vision backend.
 */
#include "processing/compute_settings.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "processing/json_members.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

namespace {

// The option's text, or the default when the key is absent or holds no text.
std::string text_option(const Json& options, std::string_view key, std::string_view fallback) {
  return text_member(options, key).value_or(std::string(fallback));
}

// The match is exact, case included: "cpu" is accepted, "CPU" is not.
bool one_of(std::string_view value, std::initializer_list<std::string_view> accepted) {
  return std::ranges::find(accepted, value) != accepted.end();
}

}  // namespace

Status apply_compute_settings(platform::ProcessOptions& command, const Json& options) {
  const std::string backend = text_option(options, "compute_backend", "auto");
  if (!one_of(backend, {"auto", "cuda", "cpu"}))
    return fail(ErrorCode::invalid_input, "Backend komputasi tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_DEVICE", backend);

  const std::string encoder = text_option(options, "video_encoder", "auto");
  if (!one_of(encoder, {"auto", "cpu", "qsv", "amf", "nvenc"}))
    return fail(ErrorCode::invalid_input, "Encoder video tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_VIDEO_ENCODER", encoder);
  const bool nvenc = encoder == "nvenc";
  // A second write, after the backend's own: "cpu" with "nvenc" writes "cpu" first and "cuda"
  // here.
  if (nvenc) set_command_variable(command, "ZEDODAVIVIR_DEVICE", "cuda");

  const std::string vision = text_option(options, "vision_backend", "auto");
  if (!one_of(vision, {"auto", "cuda", "cpu", "opencl"}))
    return fail(ErrorCode::invalid_input, "Backend vision tidak valid.");
  // The vision choice is checked even when nvenc replaces it, so an unknown word is refused either
  // way.
  set_command_variable(command, "ZEDODAVIVIR_VISION_BACKEND", nvenc ? std::string("cuda") : vision);

  const std::string model = text_option(options, "whisper_model", "auto");
  if (!one_of(model, {"auto", "small", "medium", "large-v3"}))
    return fail(ErrorCode::invalid_input, "Model Whisper tidak valid.");
  // For "auto" this call writes nothing about the model.
  if (model != "auto") set_command_variable(command, "ZEDODAVIVIR_MODEL", model);

  const std::string preset = text_option(options, "gpu_preset", "balanced");
  if (!one_of(preset, {"balanced", "quality", "memory"}))
    return fail(ErrorCode::invalid_input, "Preset GPU tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_GPU_PRESET", preset);

  // Only a JSON whole number that is not negative counts; everything else (1.0 included) is 0.
  const std::uint64_t index = whole_number_member(options, "gpu_index").value_or(0);
  // The index is unsigned, so only its upper end needs a check: 31 passes, 32 is refused.
  if (index > 31) return fail(ErrorCode::invalid_input, "Index GPU tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_GPU_INDEX", std::to_string(index));
  return {};
}

}  // namespace tarvoni::processing
