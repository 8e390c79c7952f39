#pragma once
// The worker's modes for the host's tools panel: the system report ("--diagnostics"), the GPU
// tools list ("--gpu-tools"), the GPU benchmark ("--gpu-benchmark"), GPU tool installation and
// removal ("--install-gpu-tool", "--remove-gpu-tool"), the narration voice test
// ("--test-narration") and the CapCut draft ("--capcut-draft").
//
// This worker has no GPU code and no optional tools: it says so honestly. Its reports name the
// CPU as the only compute path and an installation fails with a message. The voice test speaks
// through the AI service (engine "provider") or espeak-ng.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarvoni::worker {

inline constexpr const char* kGpuToolsUnavailable = "Tool GPU tidak tersedia di versi worker ini.";

// The exit code when argv names one of these modes; nothing otherwise (the caller goes on with its
// other modes). A bad command line is a message on `err` and exit code 2.
std::optional<int> run_tool_mode(const std::vector<std::string>& argv, std::FILE* in, std::FILE* out, std::FILE* err);

// The system report: CPU only, with the free space of the folder given (or its nearest existing
// parent).
Json diagnostics_report(const std::optional<std::string>& diagnostics_path);

}  // namespace tarvoni::worker
