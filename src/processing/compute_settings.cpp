#include "processing/compute_settings.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

namespace {

// The option's text, or the default when the key is absent or holds no text.
std::string text_option(const Json& options, const char* key, std::string_view fallback) {
  if (options.is_object()) {
    auto found = options.find(key);
    if (found != options.end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(fallback);
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> accepted) {
  return std::ranges::find(accepted, value) != accepted.end();
}

}  // namespace

Status apply_compute_settings(platform::ProcessOptions& command, const Json& options) {
  const std::string backend = text_option(options, "compute_backend", "auto");
  if (!one_of(backend, {"auto", "cuda", "cpu"})) return fail("Backend komputasi tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_DEVICE", backend);

  const std::string encoder = text_option(options, "video_encoder", "auto");
  if (!one_of(encoder, {"auto", "cpu", "qsv", "amf", "nvenc"})) return fail("Encoder video tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_VIDEO_ENCODER", encoder);
  const bool nvenc = encoder == "nvenc";
  if (nvenc) set_command_variable(command, "ZEDODAVIVIR_DEVICE", "cuda");

  const std::string vision = text_option(options, "vision_backend", "auto");
  if (!one_of(vision, {"auto", "cuda", "cpu", "opencl"})) return fail("Backend vision tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_VISION_BACKEND", nvenc ? std::string("cuda") : vision);

  const std::string model = text_option(options, "whisper_model", "auto");
  if (!one_of(model, {"auto", "small", "medium", "large-v3"})) return fail("Model Whisper tidak valid.");
  if (model != "auto") set_command_variable(command, "ZEDODAVIVIR_MODEL", model);

  const std::string preset = text_option(options, "gpu_preset", "balanced");
  if (!one_of(preset, {"balanced", "quality", "memory"})) return fail("Preset GPU tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_GPU_PRESET", preset);

  // Only a JSON whole number that is not negative counts; everything else (1.0 included) is 0.
  std::uint64_t index = 0;
  if (options.is_object()) {
    auto found = options.find("gpu_index");
    if (found != options.end()) {
      if (found->is_number_unsigned()) {
        index = found->get<std::uint64_t>();
      } else if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        index = static_cast<std::uint64_t>(found->get<std::int64_t>());
      }
    }
  }
  if (index > 31) return fail("Index GPU tidak valid.");
  set_command_variable(command, "ZEDODAVIVIR_GPU_INDEX", std::to_string(index));
  return {};
}

}  // namespace tarvoni::processing
