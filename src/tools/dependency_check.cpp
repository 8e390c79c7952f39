/*
 * Collects yes-or-no answers about the tools, the speech model and the folders a clip job needs. A
 * missing item only clears its flag, so the caller gets the full picture in one call. Tools are
 * looked for among the program's resources before anything is run.
 */
#include "tools/dependency_check.hpp"

#include <filesystem>

#include "app/folders.hpp"
#include "platform/process.hpp"

namespace tarvoni::tools {

namespace fs = std::filesystem;

OrderedJson DependencyStatus::to_json() const {
  return OrderedJson{{"worker", worker},
                     {"ffmpeg", ffmpeg},
                     {"ffprobe", ffprobe},
                     {"speech_model", speech_model},
                     {"writable_directories", writable_directories},
                     {"development_mode", development_mode}};
}

bool probe_tool_version(std::string_view program) {
  platform::ProcessOptions options;
  options.argv = {std::string(program), "-version"};
  auto process = platform::start_process(options);
  // A program that cannot be started counts as absent, not as an error.
  if (!process) return false;
  auto status = process->wait();
  return status && status->success();
}

namespace {

// One entry of any kind is enough; its name and content are not checked. A missing or unreadable
// folder sets `error` and gives false.
bool folder_has_an_entry(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  return !error && entries != fs::directory_iterator();
}

// The test run happens only when no resource tool is found, so a bundled tool costs no extra
// process.
bool tool_present(app::AppHandle& app, std::string_view name, const processing::WorkerSearch& search) {
  return processing::find_resource_tool(app, name, search).has_value() || probe_tool_version(name);
}

}  // namespace

Result<DependencyStatus> check_dependencies(app::AppHandle& app, const processing::WorkerSearch& search) {
  const fs::path data_dir = TRY(app::app_data_dir_path());
  const fs::path output_root = TRY(app::output_root_dir());
  DependencyStatus status;
  // Only a build that may run the worker from a development tree looks for one.
  status.development_mode = search.development_form && processing::find_dev_root(search.start_folder).has_value();
  // A development tree stands in for the worker program, so the search for the latter is then
  // skipped.
  status.worker =
      status.development_mode || processing::find_resource_tool(app, processing::kWorkerToolName, search).has_value();
  status.ffmpeg = tool_present(app, processing::kFfmpegToolName, search);
  status.ffprobe = tool_present(app, processing::kFfprobeToolName, search);
  status.speech_model = folder_has_an_entry(data_dir / "models");
  status.writable_directories = app::is_dir_writable(data_dir / "temp") && app::is_dir_writable(output_root);
  return status;
}

}  // namespace tarvoni::tools
