/*
 * Persists the queue and its log in the folder that the host names. A save runs from
 * save_hook_queue through write_hook_queue_file, which makes the folder private before any queue
 * bytes land in it. Breaches and failures on that path go to log_hook_queue, which answers
 * nothing, so a log that cannot be written does not turn a good save into a failed one.
 */
#include "hook_queue/queue_file.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "app/folders.hpp"
#include "core/os_error.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_status.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::hook_queue {

namespace fs = std::filesystem;

Status ensure_private_folder(const fs::path& folder) {
  TRY_STATUS(app::create_dir_all(folder));
  std::error_code error;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return fail(os_error_text(error));
  return {};
}

Status write_hook_queue_file(const fs::path& folder, const QueueData& data) {
  TRY_STATUS(ensure_private_folder(folder));
  const std::string text = serialize_queue_data(data);
  return platform::write_file_atomic(folder / std::string(kQueueFileName), text, "tmp", 0600);
}

Status save_hook_queue(const HookQueueHost& host, const QueueData& data) {
  // A breach is only reported: the data is still written as it stands, so the file keeps following
  // the queue in memory.
  for (const auto& [id, breach] : check_hook_invariants(data.items))
    log_hook_queue(host, "invarian dilanggar pada item " + id + ": " + breach);
  auto folder = host.folder();
  Status written = folder ? write_hook_queue_file(*folder, data) : Status(fail(folder.error()));
  if (!written) log_hook_queue(host, "gagal menyimpan antrean: " + written.error().message());
  return written;
}

void log_hook_queue(const HookQueueHost& host, std::string_view message) {
  const std::string line = "[hook-queue] " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
  auto folder = host.folder();
  if (!folder) return;
  (void)ensure_private_folder(*folder);
  const fs::path log = *folder / std::string(kLogFileName);
  std::error_code error;
  // On an error file_size gives the largest possible value, which would pass the size test, so the
  // error is looked at after it. A failed rename leaves the log in place and the new line is
  // appended to it.
  if (fs::is_regular_file(log, error) && fs::file_size(log, error) > kLogRotateBytes && !error)
    fs::rename(log, *folder / std::string(kOldLogFileName), error);
  // Asked after the rotation, so the fresh log that follows a rename also gets its owner-only
  // mode.
  const bool existed = fs::exists(log, error);
  std::ofstream out(log, std::ios::app | std::ios::binary);
  if (!out) return;
  if (!existed) fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
  out << host.now_ms() << ' ' << message << '\n';
}

fs::path corrupt_copy_path(const fs::path& folder, std::uint64_t now_ms) {
  return folder / ("hook-queue.corrupt-" + std::to_string(now_ms) + ".json");
}

}  // namespace tarvoni::hook_queue
