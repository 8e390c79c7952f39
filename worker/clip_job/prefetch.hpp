#pragma once
// Downloading a web source ahead of its clip job ("--prefetch-source"): the download lands in the
// job's temporary folder (the cache folder of its resume key) with a note of what it holds, and
// the clip job of the same resume key finds it there instead of downloading again.
//
// Events: "prefetch_progress" while downloading; on failure one "prefetch_failed" with "code",
// "message", "action_required" and "partial_bytes", and exit code 1. Their "job_id" is the resume
// key (the temporary folder's name).
#include <cstdio>
#include <filesystem>
#include <optional>

#include "worker/clip_job/source_input.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

// The folder of a temporary folder's downloads, and the note of a finished one.
std::filesystem::path download_folder_of(const std::filesystem::path& temp_dir);

// The download of `url` that an earlier prefetch left in `temp_dir`, when its file is still there.
std::optional<SourceFile> prefetched_source(const std::filesystem::path& temp_dir, const std::string& url);

// Notes a finished download so later runs of the same temporary folder find it.
void note_prefetched_source(const std::filesystem::path& temp_dir, const std::string& url, const SourceFile& source);

int run_prefetch_source(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err);

}  // namespace tarvoni::worker
