/*
 * Starts the manager worker, or only sends the new output folder when a handle is already stored.
 * A start prepares the folders and arguments, launches the process, takes its three pipes, stores
 * the handle and then runs one detached thread per pipe. The order matters: commands need the
 * stored handle and a running writer. The start mutex is held throughout, so two callers cannot
 * both launch a manager.
 */
#include "multistream/manager_start.hpp"

#include <thread>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "multistream/manager_channel.hpp"
#include "processing/worker_run.hpp"
#include "tiktok/tiktok_live_session.hpp"

namespace tarvoni::multistream {

namespace fs = std::filesystem;

std::vector<std::string> manager_arguments(app::AppHandle& app, const fs::path& data_dir, const fs::path& buffer_dir,
                                           const fs::path& output_root, const processing::WorkerSearch& search) {
  contract::WorkerRequest args("--multistream-manager");
  args.set("--temp-dir", buffer_dir.string())
      .set("--output-dir", output_root.string())
      .set("--model-dir", (data_dir / "models").string())
      .set("--diagnostics-path", data_dir.string());
  // A tool that is not found leaves its flag out rather than failing the start.
  if (auto ffmpeg = processing::find_resource_tool(app, processing::kFfmpegToolName, search))
    args.set("--ffmpeg", ffmpeg->string());
  if (auto ffprobe = processing::find_resource_tool(app, processing::kFfprobeToolName, search))
    args.set("--ffprobe", ffprobe->string());
  return args.to_argv();
}

Status ensure_multistream_manager(const ManagerEnvironment& environment, const fs::path& output_root) {
  MultiStreamState& state = *environment.state;
  // One start at a time: a second caller waits here and then finds the first one's manager.
  std::lock_guard starting(state.start_mutex);
  {
    auto held = state.manager.lock();
    if (!held) return fail(kStateUnavailable);
    if (**held) {
      // send_manager_command locks the manager itself, so this lock must be given up first or the
      // call would wait on its own thread.
      held.reset();
      return send_manager_command(state.manager, Json{{"command", "set_output_root"}, {"path", output_root.string()}});
    }
  }

  const auto data_dir = TRY(app::app_data_dir_path());
  const auto buffer_dir = TRY(multistream_buffer_dir());
  if (auto made = app::create_dir_all(buffer_dir); !made)
    return fail(made.error().context("Buffer Multi-Stream gagal dibuat: "));

  auto worker = TRY(processing::worker_command(environment.app, environment.search));
  app::gpu_runtime_dir(worker.command, data_dir);
  auto args = manager_arguments(environment.app, data_dir, buffer_dir, output_root, environment.search);
  auto started =
      TRY(processing::start_supervised_worker(std::move(worker), args, "Multi-Stream manager gagal dimulai: "));

  auto stdin_pipe = started.process.take_stdin();
  if (!stdin_pipe) {
    // The process is already running from here on, so each missing pipe has to end it before the
    // error is returned.
    processing::end_started_worker(started);
    return fail("Multi-Stream stdin unavailable.");
  }
  auto stdout_pipe = started.process.take_stdout();
  auto stderr_pipe = started.process.take_stderr();
  if (!stdout_pipe || !stderr_pipe) {
    processing::end_started_worker(started);
    return fail(!stdout_pipe ? "Multi-Stream stdout unavailable." : "Multi-Stream stderr unavailable.");
  }

  auto queue = std::make_shared<CommandQueue>();
  auto process = std::make_shared<ManagerProcess>(std::in_place, std::move(started.process));
  // A command stuck half-written ends the manager (see manager_channel.hpp).
  queue->end_manager = [weak = std::weak_ptr<ManagerProcess>(process)] {
    // The queue holds only a weak pointer, so a queue that outlives the manager does not keep its
    // process object alive; with the object gone there is nothing to end.
    if (auto cell = weak.lock()) {
      if (auto held = cell->lock(); held && **held) (void)(**held)->terminate();
    }
  };
  // The same number goes into the handle and the reader's context, which ties the output being
  // read to this manager.
  const std::uint64_t generation = ++state.generations;
  auto threads = state.threads;
  {
    auto held = state.manager.lock();
    if (!held) {
      started.job.close();
      return fail(kStateUnavailable);
    }
    **held = ManagerHandle{process, std::make_shared<CommandSender>(queue), std::move(started.job), generation};
  }
  // enter() runs while the closure is built, before the new thread exists, so there is no gap in
  // which the thread runs without its token.
  std::thread([token = threads->enter(), pipe = std::move(*stdin_pipe), queue]() mutable {
    run_manager_stdin_writer(std::move(pipe), std::move(queue));
  }).detach();

  // Comes after the writer has started, because the send waits for its line to be written and
  // would otherwise run into its time limit. A failure is ignored: the manager stays started
  // without the session.
  if (tiktok::tiktok_session_file_exists()) {
    (void)send_manager_command(state.manager, tiktok::build_set_tiktok_session_command());
  }

  // The detached thread owns this context, but the app inside is a reference and must outlive the
  // thread.
  ReaderContext context{environment.app, environment.state, environment.enqueue, generation};
  std::thread([token = threads->enter(), context = std::move(context), pipe = std::move(*stdout_pipe)]() mutable {
    run_manager_stdout_reader(std::move(context), std::move(pipe));
  }).detach();
  // The logger creates no folders; the buffer folder made above is what lets it open its log.
  std::thread([token = threads->enter(), log = buffer_dir / std::string(kManagerLogName),
               pipe = std::move(*stderr_pipe)]() mutable {
    run_manager_stderr_logger(log, std::move(pipe));
  }).detach();
  return {};
}

}  // namespace tarvoni::multistream
