/*
 * Locates the worker and its tools on disk and builds the command that starts the worker. Copies
 * in the resource folder come first, and the development tree is consulted only when the search
 * allows it. The same file test also serves the video and audio checks, which add a comparison of
 * the extension. Missing files are ordinary answers here: an empty optional, a bare tool name or a
 * failed result.
 */
#include "processing/worker_launch.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "core/utf8.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

bool is_existing_file(const fs::path& path) {
  // A path that cannot be examined, for example for lack of permission, counts as absent instead
  // of throwing.
  std::error_code error;
  return fs::is_regular_file(path, error) && !error;
}

bool holds_worker_sources(const fs::path& folder) { return is_existing_file(folder / "worker" / "main.py"); }

// The extension after the last dot of the file name; a name without a dot, or whose only dot
// leads, has none.
std::optional<std::string> file_extension(const fs::path& path) {
  // "clip.MP4" gives "mp4" and "a.tar.mkv" gives "mkv", while ".mp4" gives nothing. "clip." gives
  // an empty extension, which matches no list entry.
  const std::string name = path.filename().native();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  return ascii_lower(extension);
}

template <std::size_t N>
bool has_extension_in(const fs::path& path, const std::array<std::string_view, N>& accepted) {
  if (!is_existing_file(path)) return false;
  const auto extension = file_extension(path);
  if (!extension) return false;
  // Only the file's extension is lowered, so entries in `accepted` must be written in lower case.
  for (auto candidate : accepted)
    if (*extension == candidate) return true;
  return false;
}

}  // namespace

std::optional<fs::path> find_dev_root(const std::optional<fs::path>& start_folder) {
  fs::path current;
  if (start_folder) {
    current = *start_folder;
  } else {
    std::error_code error;
    current = fs::current_path(error);
    if (error) return std::nullopt;
  }
  if (holds_worker_sources(current)) return current;
  // The parent of "/" is "/" itself, so the comparison avoids testing it twice. A relative folder
  // such as "tree" has no parent path, and only the folder itself is tested.
  if (current.has_parent_path() && current.parent_path() != current && holds_worker_sources(current.parent_path()))
    return current.parent_path();
  return std::nullopt;
}

std::optional<fs::path> find_resource_tool(app::AppHandle& app, std::string_view name, const WorkerSearch& search) {
  const fs::path resources = app.resource_dir();
  // With an empty resource folder, "bin/<name>" would be a relative path and be looked up in the
  // current folder.
  if (!resources.empty()) {
    if (auto in_bin = resources / "bin" / name; is_existing_file(in_bin)) return in_bin;
    if (auto beside = resources / name; is_existing_file(beside)) return beside;
  }
  if (search.development_form) {
    if (auto root = find_dev_root(search.start_folder)) {
      if (auto dev_copy = *root / kHostProjectFolderName / "bin" / name; is_existing_file(dev_copy)) return dev_copy;
    }
  }
  return std::nullopt;
}

std::string resource_tool_or_name(app::AppHandle& app, std::string_view name, const WorkerSearch& search) {
  if (auto found = find_resource_tool(app, name, search)) return found->string();
  return std::string(name);
}

void set_command_variable(platform::ProcessOptions& command, std::string_view name, std::string value) {
  // An existing entry is overwritten in place, so a variable set through here is not added twice
  // and the last value wins.
  for (auto& [existing, existing_value] : command.environment) {
    if (existing == name) {
      existing_value = std::move(value);
      return;
    }
  }
  command.environment.emplace_back(std::string(name), std::move(value));
}

Result<WorkerCommand> worker_command(app::AppHandle& app, const WorkerSearch& search) {
  WorkerCommand worker;
  // This search also covers the development tree's own bin folder, so a worker file there is
  // preferred to the python3 form. `working_dir` stays empty in this branch.
  if (auto installed = find_resource_tool(app, kWorkerToolName, search)) {
    worker.command.argv = {installed->string()};
    // The fonts come from the resource folder even when the worker was a development copy.
    if (const fs::path resources = app.resource_dir(); !resources.empty())
      set_command_variable(worker.command, kFontsDirVariable, (resources / "fonts").string());
    return worker;
  }
  if (search.development_form) {
    if (auto root = find_dev_root(search.start_folder)) {
      // Python finds the module "worker.main" through the current directory, so this form works
      // only when the caller starts it in `working_dir`.
      worker.command.argv = {"python3", "-m", "worker.main"};
      set_command_variable(worker.command, kFontsDirVariable, (*root / "src" / "assets" / "fonts").string());
      worker.working_dir = *root;
      return worker;
    }
  }
  return fail(std::string(kWorkerMissing));
}

Result<platform::JobHandle> assign_worker_job_object(platform::Process& process) {
  auto handle = process.take_job_handle();
  // The two failures are kept apart: no handle at all, or a handle that is not open. On success
  // the caller owns the handle and decides when the group ends by closing it.
  if (!handle) return fail(std::string(kJobObjectNotCreated));
  if (!handle->is_open()) return fail(std::string(kJobObjectNotAssigned));
  return std::move(*handle);
}

std::string worker_exit_status_text(const platform::ExitStatus& status) {
  if (status.code) {
    // The unsigned view makes negative codes large: -1073741819 becomes 0xc0000005 and is shown in
    // hexadecimal, while 1 stays "exit code: 1". "0x", eight digits and the terminator need 11 of
    // the 16 bytes.
    const auto code = static_cast<std::uint32_t>(*status.code);
    if (code >= 0x80000000u) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", code);
      return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(code);
  }
  return status.text();
}

bool is_supported_video(const fs::path& path) {
  static constexpr std::array<std::string_view, 6> kVideo{"mp4", "mov", "mkv", "avi", "m4v", "webm"};
  return has_extension_in(path, kVideo);
}

bool is_supported_audio(const fs::path& path) {
  static constexpr std::array<std::string_view, 8> kAudio{"mp3", "wav", "m4a", "aac", "ogg", "mka", "flac", "opus"};
  return has_extension_in(path, kAudio);
}

}  // namespace tarvoni::processing
