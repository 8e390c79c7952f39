#pragma once
// Finding and starting the processing worker and its tools, and testing the sources users hand
// to worker commands. Nothing here keeps state: every call looks at the file system afresh.
//
// Two forms of the worker:
//   installed    <resource folder>/bin/worker (or <resource folder>/worker)
//   development  python3 -m worker.main, run in a development tree (a folder holding
//                worker/main.py). Only development builds look for it: an installed build never
//                runs code from the folder it was started in.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kWorkerToolName = "worker";
inline constexpr std::string_view kFfmpegToolName = "ffmpeg";
inline constexpr std::string_view kFfprobeToolName = "ffprobe";
inline constexpr std::string_view kFontsDirVariable = "ZEDODAVIVIR_FONTS_DIR";
// The folder of the native host inside a development tree; its "bin" holds development copies of
// the tools.
inline constexpr std::string_view kHostProjectFolderName = "native";

inline constexpr std::string_view kWorkerMissing = "Internal worker is missing.";
inline constexpr std::string_view kJobObjectNotCreated = "Grup proses worker tidak dapat dibuat.";
inline constexpr std::string_view kJobObjectNotAssigned =
    "Worker tidak dapat diikat ke grup proses yang berhenti bersama Tarvoni.";

#ifdef TARVONI_DEVELOPMENT_BUILD
inline constexpr bool kDevelopmentBuild = true;
#else
inline constexpr bool kDevelopmentBuild = false;
#endif

// Where development copies may be looked for.
struct WorkerSearch {
  bool development_form = kDevelopmentBuild;
  // The folder the development tree is looked for from; the current folder when absent.
  std::optional<std::filesystem::path> start_folder;
};

// The folder holding worker/main.py: the start folder or its parent; nothing otherwise.
std::optional<std::filesystem::path> find_dev_root(const std::optional<std::filesystem::path>& start_folder = {});

// The first regular file (links followed) among <resource>/bin/<name>, <resource>/<name> and, in
// a development search, <dev root>/native/bin/<name>.
std::optional<std::filesystem::path> find_resource_tool(app::AppHandle& app, std::string_view name,
                                                        const WorkerSearch& search = {});
// The found tool, else its bare name (looked up on PATH when the worker runs it).
std::string resource_tool_or_name(app::AppHandle& app, std::string_view name, const WorkerSearch& search = {});

struct WorkerCommand {
  // Program, leading arguments and added environment; stdio and flags are the caller's.
  platform::ProcessOptions command;
  // Present only for the development form; callers start the worker there.
  std::optional<std::filesystem::path> working_dir;
};

Result<WorkerCommand> worker_command(app::AppHandle& app, const WorkerSearch& search = {});

// Sets (or replaces) one variable of the command's added environment.
void set_command_variable(platform::ProcessOptions& command, std::string_view name, std::string value);

// The handle that ends the worker's process group when closed. The process must have been started
// with kill_on_close; the process itself is not touched on failure.
Result<platform::JobHandle> assign_worker_job_object(platform::Process& process);

// "exit code: N" (hexadecimal with "0x" for codes of 0x80000000 and above) or "signal: N".
std::string worker_exit_status_text(const platform::ExitStatus& status);

// An existing regular file (links followed) with one of the worker's video / audio extensions,
// compared without regard to ASCII case. Never fails.
bool is_supported_video(const std::filesystem::path& path);
bool is_supported_audio(const std::filesystem::path& path);

}  // namespace tarvoni::processing
