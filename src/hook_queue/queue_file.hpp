#pragma once
// hook-queue.json, written whole after every change (through hook-queue.json.tmp and a replacing
// rename, so the file is always the old or the new whole queue), and hook-queue.log with its one
// older generation. The folder is private to the user (0700).
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "hook_queue/queue_data.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;

inline constexpr std::string_view kQueueFileName = "hook-queue.json";
inline constexpr std::string_view kLogFileName = "hook-queue.log";
inline constexpr std::string_view kOldLogFileName = "hook-queue.log.old";
inline constexpr std::uintmax_t kLogRotateBytes = 1'000'000;

// Creates the folder (and parents) and makes it 0700; the system's error text on failure.
Status ensure_private_folder(const std::filesystem::path& folder);

// The queue file, replaced whole; the error text of the failing step.
Status write_hook_queue_file(const std::filesystem::path& folder, const QueueData& data);

// Logs each invariant breach, then writes the file; a failure is logged as
// "gagal menyimpan antrean: <error>" and answered (the queue in memory is not touched).
Status save_hook_queue(const HookQueueHost& host, const QueueData& data);

// "[hook-queue] <message>" on standard error, and "<unix ms> <message>" appended to
// hook-queue.log (renamed to hook-queue.log.old first once above 1,000,000 bytes). Log failures
// are silent.
void log_hook_queue(const HookQueueHost& host, std::string_view message);

// hook-queue.corrupt-<ms>.json beside the queue file.
std::filesystem::path corrupt_copy_path(const std::filesystem::path& folder, std::uint64_t now_ms);

}  // namespace tarvoni::hook_queue
