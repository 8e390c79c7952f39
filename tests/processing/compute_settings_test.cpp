/*
 * Checks how a job's options become environment variables on the command that starts the worker.
 * Each case applies one JSON value to a fresh command, then compares either the resulting
 * variables or the error text. Options that are absent or of the wrong type fall back to defaults,
 * while a well-typed but unknown choice is refused. The last test starts from a command that
 * already carries a value.
 */
#include "processing/compute_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace tarvoni::processing {
namespace {

using Vars = std::map<std::string, std::string>;

// Entries without a value are left out. If a name occurs twice the later entry wins, so duplicates
// do not show in the result.
Vars variables_of(const platform::ProcessOptions& command) {
  Vars vars;
  for (const auto& [name, value] : command.environment)
    if (value) vars[name] = *value;
  return vars;
}

// The model variable is missing here on purpose: maps are compared whole, so it may appear only
// when a model was chosen.
const Vars kDefaults = {{"ZEDODAVIVIR_DEVICE", "auto"},
                        {"ZEDODAVIVIR_VIDEO_ENCODER", "auto"},
                        {"ZEDODAVIVIR_VISION_BACKEND", "auto"},
                        {"ZEDODAVIVIR_GPU_PRESET", "balanced"},
                        {"ZEDODAVIVIR_GPU_INDEX", "0"}};

// The base is taken by value, so the shared defaults stay unchanged.
Vars with(Vars base, const Vars& changes) {
  for (const auto& [name, value] : changes) base[name] = value;
  return base;
}

TEST(ComputeSettings, SetsTheWorkersVariables) {
  struct Case {
    Json options;
    Vars expected;
  };
  // The nvenc encoder needs CUDA, so it overrides a "cpu" backend and an "opencl" vision backend.
  // A GPU index counts only as a non-negative JSON integer: -1, 2.0 and "3" leave the default 0.
  const std::vector<Case> cases = {
      {Json::object(), kDefaults},
      {Json(nullptr), kDefaults},
      {Json::array(), kDefaults},
      {Json{{"compute_backend", nullptr}}, kDefaults},
      {Json{{"compute_backend", 1}}, kDefaults},
      {Json{{"compute_backend", "cpu"}, {"video_encoder", "nvenc"}},
       with(kDefaults, {{"ZEDODAVIVIR_DEVICE", "cuda"},
                        {"ZEDODAVIVIR_VIDEO_ENCODER", "nvenc"},
                        {"ZEDODAVIVIR_VISION_BACKEND", "cuda"}})},
      {Json{{"vision_backend", "opencl"}, {"video_encoder", "nvenc"}},
       with(kDefaults, {{"ZEDODAVIVIR_DEVICE", "cuda"},
                        {"ZEDODAVIVIR_VIDEO_ENCODER", "nvenc"},
                        {"ZEDODAVIVIR_VISION_BACKEND", "cuda"}})},
      {Json{{"vision_backend", "opencl"}}, with(kDefaults, {{"ZEDODAVIVIR_VISION_BACKEND", "opencl"}})},
      {Json{{"whisper_model", "large-v3"}}, with(kDefaults, {{"ZEDODAVIVIR_MODEL", "large-v3"}})},
      {Json{{"gpu_preset", "memory"}}, with(kDefaults, {{"ZEDODAVIVIR_GPU_PRESET", "memory"}})},
      {Json{{"gpu_index", 31}}, with(kDefaults, {{"ZEDODAVIVIR_GPU_INDEX", "31"}})},
      {Json{{"gpu_index", -1}}, kDefaults},
      {Json{{"gpu_index", 2.0}}, kDefaults},
      {Json{{"gpu_index", 1.5}}, kDefaults},
      {Json{{"gpu_index", "3"}}, kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    platform::ProcessOptions command;
    ASSERT_TRUE(apply_compute_settings(command, c.options));
    EXPECT_EQ(variables_of(command), c.expected);
  }
}

TEST(ComputeSettings, RefusesTheFirstInvalidChoice) {
  struct Case {
    Json options;
    std::string message;
  };
  // Choices must match exactly, including case and spaces. With two bad values the encoder is
  // reported before the preset, and "metal" is refused even though nvenc would have replaced it.
  // Index 31 is the highest accepted; 32 is an error, not a fallback.
  const std::vector<Case> cases = {
      {Json{{"compute_backend", "CUDA"}}, "Backend komputasi tidak valid."},
      {Json{{"compute_backend", " cpu"}}, "Backend komputasi tidak valid."},
      {Json{{"video_encoder", "x264"}, {"gpu_preset", "fast"}}, "Encoder video tidak valid."},
      {Json{{"vision_backend", "metal"}, {"video_encoder", "nvenc"}}, "Backend vision tidak valid."},
      {Json{{"whisper_model", "large"}}, "Model Whisper tidak valid."},
      {Json{{"gpu_preset", "fast"}}, "Preset GPU tidak valid."},
      {Json{{"gpu_index", 32}}, "Index GPU tidak valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    platform::ProcessOptions command;
    auto applied = apply_compute_settings(command, c.options);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), c.message);
  }
}

TEST(ComputeSettings, ReplacesEarlierValuesOnTheCommand) {
  platform::ProcessOptions command;
  command.environment.emplace_back("ZEDODAVIVIR_DEVICE", "cpu");
  ASSERT_TRUE(apply_compute_settings(command, Json{{"compute_backend", "cuda"}}));
  EXPECT_EQ(variables_of(command).at("ZEDODAVIVIR_DEVICE"), "cuda");
  // Counted on the list itself, because the map above would hide a leftover "cpu" entry behind the
  // new one.
  EXPECT_EQ(std::ranges::count_if(command.environment, [](auto& v) { return v.first == "ZEDODAVIVIR_DEVICE"; }), 1);
}

}  // namespace
}  // namespace tarvoni::processing
