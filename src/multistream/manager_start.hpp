#pragma once
// Makes sure the one manager runs and writes its clips into the given folder: a running manager
// is pointed at it with "set_output_root"; otherwise the worker is started in manager mode with
// its three threads, and a stored TikTok Live session is handed to it first.
#include <filesystem>
#include <memory>

#include "app/app_handle.hpp"
#include "core/result.hpp"
#include "multistream/event_reader.hpp"
#include "multistream/multistream_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::multistream {

struct ManagerEnvironment {
  app::AppHandle& app;
  std::shared_ptr<MultiStreamState> state;
  CandidateSink enqueue;
  processing::WorkerSearch search;
};

// The manager's command line after the worker's own: its mode and folders, and the bundled tools
// when they are found.
std::vector<std::string> manager_arguments(app::AppHandle& app, const std::filesystem::path& data_dir,
                                           const std::filesystem::path& buffer_dir,
                                           const std::filesystem::path& output_root,
                                           const processing::WorkerSearch& search);

Status ensure_multistream_manager(const ManagerEnvironment& environment, const std::filesystem::path& output_root);

}  // namespace tarvoni::multistream
