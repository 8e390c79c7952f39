#pragma once
// Adding a live stream to monitoring: the address and settings are checked, the safe capacity
// consulted, the live clip folder prepared, the manager made to run, and the stream handed to it
// with "add" — once per live stream, whatever form its address takes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "multistream/manager_start.hpp"

namespace tarvoni::multistream {

struct StreamStartRequest {
  std::string url;
  std::string mode;
  std::string layout;
  std::uint64_t clip_length = 0;
  std::uint64_t buffer_minutes = 0;
  std::optional<bool> force;
  std::optional<bool> optimized;
  std::optional<std::uint64_t> safe_capacity_hint;
  std::optional<std::string> render_output_dir;
  std::optional<std::string> compute_backend;
  std::optional<std::string> vision_backend;
  std::optional<std::string> video_encoder;
  std::optional<std::uint64_t> gpu_index;
  std::optional<Json> manual_layout_map;  // JSON null counts as not given
};

// <render folder>/Livestream, created.
Result<std::filesystem::path> party_clip_output_dir(app::AppHandle& app, std::optional<std::string> render_output_dir);

// The stream id (the earlier one for a stream already watched).
Result<std::string> start_multistream(const ManagerEnvironment& environment, StreamStartRequest request);

}  // namespace tarvoni::multistream
