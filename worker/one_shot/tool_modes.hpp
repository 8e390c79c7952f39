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

#include "contract/worker_request.hpp"
#include "core/json.hpp"

namespace tarvoni::worker {

inline constexpr const char* kGpuToolsUnavailable = "Tool GPU tidak tersedia di versi worker ini.";

using contract::WorkerRequest;

// The modes, each answering its exit code. "--remove-gpu-tool" needs no handler of its own: nothing
// was ever installed, so it ends with 0.
int run_diagnostics(const WorkerRequest& request, std::FILE* out);
int run_gpu_tools(const WorkerRequest& request, std::FILE* out);
int run_gpu_benchmark(std::FILE* out);
int run_install_gpu_tool(std::FILE* err);
int run_test_narration(const WorkerRequest& request, std::FILE* in, std::FILE* out);
int run_capcut_draft(const WorkerRequest& request, std::FILE* out, std::FILE* err);

// The system report: CPU only, with the free space of the folder given (or its nearest existing
// parent).
Json diagnostics_report(const std::optional<std::string>& diagnostics_path);

}  // namespace tarvoni::worker
