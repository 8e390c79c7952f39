#pragma once
// Whether what a clip job needs is present: the worker, ffmpeg, ffprobe, a speech model, writable
// work and output folders, and whether the program runs from a development tree.
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::tools {

struct DependencyStatus {
  bool worker = false;
  bool ffmpeg = false;
  bool ffprobe = false;
  bool speech_model = false;
  bool writable_directories = false;
  bool development_mode = false;

  // The six flags in this order.
  OrderedJson to_json() const;
};

// True when the program, found by its bare name on PATH and given "-version", exits with 0.
bool probe_tool_version(std::string_view program);

// Fails only when the data folder or the output root cannot be resolved. Creates <data>/temp (and,
// when that is writable, the output root) as the write tests do.
Result<DependencyStatus> check_dependencies(app::AppHandle& app, const processing::WorkerSearch& search = {});

}  // namespace tarvoni::tools
