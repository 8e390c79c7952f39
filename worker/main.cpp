// The processing worker: started by the host once per clip job or one-shot question. The mode
// comes from the command line; a clip job reports events on standard output and listens for
// "cancel" on standard input.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "worker/clip_job.hpp"
#include "worker/control_reader.hpp"
#include "worker/edit_modes.hpp"
#include "worker/event_writer.hpp"
#include "worker/live_clip_modes.hpp"
#include "worker/multistream_manager.hpp"
#include "worker/one_shot_modes.hpp"
#include "worker/prefetch.hpp"
#include "worker/smart_layout_preview.hpp"
#include "worker/tool_modes.hpp"
#include "worker/tool_runner.hpp"
#include "worker/worker_arguments.hpp"

namespace {

using namespace tarvoni::worker;

// `runner` and `control` belong to main: the control reader's thread may still act on them
// while the program ends, so they must outlive this call.
int run(const std::vector<std::string>& argv, ToolRunner& runner, std::optional<ControlReader>& control) {
  if (auto code = run_tool_mode(argv, stdin, stdout, stderr)) return *code;
  if (auto code = run_edit_mode(argv, stdout, stderr)) return *code;
  if (auto code = run_multistream_mode(argv)) return *code;
  if (auto code = run_live_clip_mode(argv)) return *code;
  auto args = parse_worker_arguments(argv);
  if (!args) {
    std::fprintf(stderr, "%s\n", args.error().c_str());
    return 2;
  }
  switch (args->mode) {
    case Mode::ProbeSourceQuality:
      return run_probe_source_quality(*args, runner, stdout, stderr);
    case Mode::ResolvePlaylist:
      return run_resolve_playlist(*args, runner, stdout, stderr);
    case Mode::LocalThumbnail:
      return run_local_thumbnail(*args, runner, stdout, stderr);
    case Mode::PrefetchSource:
      control.emplace(0, false, [&runner] { runner.cancel(); });
      control->start();
      return run_prefetch_source(*args, runner, stdout, stderr);
    case Mode::ChannelFromUrl:
      return run_channel_from_url(*args, runner, stdout, stderr);
    case Mode::DetectLocalChannel:
      return run_detect_local_channel(*args, runner, stdout, stderr);
    case Mode::SmartLayoutPreview:
      return run_smart_layout_preview(*args, runner, stdout, stderr);
    case Mode::Unsupported:
      std::fprintf(stderr, "The worker mode %s is not available in this worker version.\n",
                   args->unsupported_flag.c_str());
      return 2;
    case Mode::ClipJob:
      break;
  }
  if (!args->job_id || args->job_id->empty()) {
    std::fprintf(stderr, "A clip job needs --job-id.\n");
    return 2;
  }
  EventWriter events(stdout, *args->job_id);
  control.emplace(0, args->ai_config_stdin, [&runner] { runner.cancel(); });
  control->start();
  return run_clip_job(*args, runner, events, &*control);
}

}  // namespace

int main(int argc, char** argv) {
  // A host that stops reading must not kill the worker half-way through a cleanup.
  std::signal(SIGPIPE, SIG_IGN);
  ToolRunner runner;
  std::optional<ControlReader> control;
  const int code = run(std::vector<std::string>(argv + 1, argv + argc), runner, control);
  std::fflush(stdout);
  std::fflush(stderr);
  // The control reader may still be blocked reading standard input; leave without unwinding it
  // (and without destroying what it uses).
  std::_Exit(code);
}
