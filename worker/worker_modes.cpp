/*
 * Starts the worker's chosen mode: the command line is parsed into a request, the request's mode
 * flag is looked up in a table, and the handler found there runs with the request and the shared
 * WorkerIo. Small adapters give functions with differing parameters the one handler signature the
 * table needs. The clip job and the prefetch also start a control reader that can cancel the tool
 * runner while they work. A handler's return value becomes the result of the whole run.
 */
#include "worker/worker_modes.hpp"

#include <array>

#include "worker/clip_job/clip_job.hpp"
#include "worker/clip_job/prefetch.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/editor/smart_layout_preview.hpp"
#include "worker/live/clip_merge.hpp"
#include "worker/live/livestream_search.hpp"
#include "worker/live/multistream_manager.hpp"
#include "worker/live/quality_gate.hpp"
#include "worker/one_shot/one_shot_modes.hpp"
#include "worker/one_shot/tool_modes.hpp"
#include "worker/protocol/event_writer.hpp"
#include "worker/protocol/one_answer.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

namespace {

using contract::WorkerRequest;

int clip_job(const WorkerRequest& request, WorkerIo& io) {
  const WorkerArguments args = worker_arguments(request);
  // Checked before the event writer and the control reader exist, because the writer is built from
  // the job id. An empty id is refused like an absent one.
  if (!args.job_id || args.job_id->empty()) {
    return print_refusal(io.err, "A clip job needs --job-id.", 2);
  }
  EventWriter events(io.out, *args.job_id);
  // The reader is built in the caller's optional, not in a local, so it outlives this function.
  // The callback binds the runner itself rather than io, and so does not depend on the WorkerIo
  // object staying alive.
  io.control.emplace(0, args.ai_config_stdin, [&runner = io.runner] { runner.cancel(); });
  io.control->start();
  return run_clip_job(args, io.runner, events, &*io.control);
}

int prefetch_source(const WorkerRequest& request, WorkerIo& io) {
  // Must come before the run, or a cancel could not reach the runner during the download. No AI
  // configuration flag applies here, hence the fixed false.
  io.control.emplace(0, false, [&runner = io.runner] { runner.cancel(); });
  io.control->start();
  return run_prefetch_source(worker_arguments(request), io.runner, io.out, io.err);
}

// The one-shot modes that read the clip job's record.
template <int (*Run)(const WorkerArguments&, ToolRunner&, std::FILE*, std::FILE*)>
int with_arguments(const WorkerRequest& request, WorkerIo& io) {
  // Run is a template argument, so each instance is a plain function that fits ModeHandler. No
  // control reader is started on this path.
  return Run(worker_arguments(request), io.runner, io.out, io.err);
}

template <EditMode Mode>
int edit(const WorkerRequest& request, WorkerIo& io) {
  return answer_edit_mode(Mode, request, io.out, io.err);
}

struct Entry {
  std::string_view flag;
  // A plain function pointer: the lambdas in the table convert to it only because they capture
  // nothing.
  ModeHandler handler;
};

// The empty flag stands for the clip job. A new mode needs an entry here, or run_worker refuses it
// even when the request parser accepts it.
const std::array kHandlers = {
    Entry{"", clip_job},
    Entry{"--probe-source-quality", with_arguments<run_probe_source_quality>},
    Entry{"--resolve-playlist", with_arguments<run_resolve_playlist>},
    Entry{"--local-thumbnail", with_arguments<run_local_thumbnail>},
    Entry{"--prefetch-source", prefetch_source},
    Entry{"--channel-from-url", with_arguments<run_channel_from_url>},
    Entry{"--detect-local-channel", with_arguments<run_detect_local_channel>},
    Entry{"--smart-layout-preview", with_arguments<run_smart_layout_preview>},
    Entry{"--diagnostics", [](const WorkerRequest& r, WorkerIo& io) { return run_diagnostics(r, io.out); }},
    Entry{"--gpu-tools", [](const WorkerRequest& r, WorkerIo& io) { return run_gpu_tools(r, io.out); }},
    Entry{"--gpu-benchmark", [](const WorkerRequest&, WorkerIo& io) { return run_gpu_benchmark(io.out); }},
    Entry{"--install-gpu-tool", [](const WorkerRequest&, WorkerIo& io) { return run_install_gpu_tool(io.err); }},
    // Nothing was ever installed.
    Entry{"--remove-gpu-tool", [](const WorkerRequest&, WorkerIo&) { return 0; }},
    Entry{"--test-narration",
          [](const WorkerRequest& r, WorkerIo& io) { return run_test_narration(r, io.in, io.out); }},
    Entry{"--capcut-draft", [](const WorkerRequest& r, WorkerIo& io) { return run_capcut_draft(r, io.out, io.err); }},
    Entry{"--adjust-timing", edit<run_adjust_timing>},
    Entry{"--clip-edit-context", edit<run_clip_edit_context>},
    Entry{"--source-edit-context", edit<run_source_edit_context>},
    Entry{"--review-metadata", edit<run_review_metadata>},
    Entry{"--restore-version", edit<run_restore_version>},
    Entry{"--intro-preview", edit<run_intro_preview>},
    Entry{"--intro-preview-source", edit<run_intro_preview>},
    Entry{"--translate-edit-subtitles", edit<run_translate_edit_subtitles>},
    Entry{"--clip-effective-framing", edit<run_clip_effective_framing>},
    Entry{"--merge-clips", [](const WorkerRequest& r, WorkerIo&) { return run_merge_clips(r); }},
    Entry{"--assess-clip", [](const WorkerRequest& r, WorkerIo&) { return run_assess_clip(r); }},
    Entry{"--multistream-search", [](const WorkerRequest& r, WorkerIo&) { return run_livestream_search(r); }},
    Entry{"--multistream-compatibility",
          [](const WorkerRequest& r, WorkerIo&) { return run_multistream_compatibility(r); }},
    Entry{"--multistream-manager", [](const WorkerRequest& r, WorkerIo&) { return run_multistream_manager(r); }},
};

}  // namespace

// Matches the whole flag and takes the first hit, so a second entry with the same flag would never
// be reached.
ModeHandler handler_for(std::string_view mode_flag) {
  for (const auto& entry : kHandlers)
    if (entry.flag == mode_flag) return entry.handler;
  return nullptr;
}

int run_worker(const std::vector<std::string>& argv, WorkerIo& io) {
  auto request = contract::parse_worker_request(argv);
  if (!request) {
    return print_refusal(io.err, request.error(), 2);
  }
  const ModeHandler handler = handler_for(request->mode().flag);
  // Calling a null handler would be undefined behaviour, so a parsed mode without a table entry
  // ends here with a message naming its flag.
  if (!handler) {
    return print_refusal(
        io.err, "The worker mode " + std::string(request->mode().flag) + " is not available in this worker version.",
        2);
  }
  // The request is a local of this function: a handler may refer to it until it returns, but a
  // thread that runs longer must not.
  return handler(*request, io);
}

}  // namespace tarvoni::worker
