#pragma once
// The channel to the manager: one compact JSON command per line on its standard input, through a
// bounded queue that a writer thread drains; the manager's standard error goes to manager.log;
// and the busy-operation keys and held processing slots of long operations.
//
// A command whose write has not begun when its caller stops waiting (5 s) is taken back and never
// written, so a caller that undoes its bookkeeping on the timeout never sees the command act
// later. A command the writer has already begun to write cannot be taken back without breaking
// the line framing: its caller waits for its outcome, and when the manager has not taken the rest
// of the line within a further 30 s, the manager is ended (which fails the write).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "multistream/multistream_state.hpp"
#include "platform/process.hpp"

namespace tarvoni::multistream {

inline constexpr std::size_t kCommandQueueCapacity = 32;
inline constexpr std::chrono::seconds kCommandWriteLimit{5};
inline constexpr std::chrono::seconds kPartialWriteLimit{30};
inline constexpr std::string_view kManagerLogName = "manager.log";
inline constexpr std::string_view kOldManagerLogName = "manager.log.old";
// manager.log is renamed to manager.log.old (replacing it) once it has grown past this size.
inline constexpr std::uintmax_t kManagerLogRotateBytes = 4 * 1024 * 1024;

inline constexpr const char* kManagerNotRunning = "Multi-Stream manager belum berjalan.";
inline constexpr const char* kManagerStopped = "Multi-Stream manager berhenti.";
inline constexpr const char* kQueueFull = "Multi-Stream manager macet: antrean perintah penuh. Coba lagi.";

// The outcome of one queued command, shared by its caller and the writer.
class CommandReply {
 public:
  enum class Phase { Queued, Writing, Done, Abandoned };
  // Writer: false when the caller has already given up on the command (it is skipped).
  bool begin_writing();
  // Writer: one step of the write, under the reply's lock so that a caller cannot abandon the
  // command between the check and the write. Answers the bytes written, nothing once the caller
  // has abandoned the command, or the error.
  Result<std::optional<std::size_t>> write_step(platform::WritePipe& pipe, std::string_view rest);
  void finish(Status outcome);
  // Caller: waits up to `limit`; then takes the command back when none of it is written.
  // `end_manager` runs when a begun write does not finish within kPartialWriteLimit more.
  Status await(std::chrono::milliseconds limit, const std::function<void()>& end_manager);
  // True once the caller gave up on the command before any of it was written.
  bool abandoned();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::Queued;
  std::size_t written_ = 0;
  std::optional<Status> outcome_;
};

class CommandQueue {
 public:
  struct Entry {
    std::string line;
    std::shared_ptr<CommandReply> reply;
  };
  // Refused with kQueueFull or kManagerStopped.
  Status offer(Entry entry);
  // The next command; nothing once every sender is gone and the queue is empty.
  std::optional<Entry> next();
  // Writer: takes every waiting command (after a failed write) and refuses later offers.
  std::deque<Entry> close_and_drain();
  void senders_gone();
  std::size_t waiting();

  // How a sender ends a manager whose partly written command is stuck (set by the manager start).
  std::function<void()> end_manager;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;
  bool writer_ended_ = false;
  bool senders_gone_ = false;
};

// Queues the command (compact JSON, keys sorted) for the running manager and waits for its write.
Status send_manager_command(Guarded<std::optional<ManagerHandle>>& manager, const Json& command);
// The same with the wait given (tests).
Status send_manager_command(Guarded<std::optional<ManagerHandle>>& manager, const Json& command,
                            std::chrono::milliseconds limit);

// Thread bodies of one manager.
void run_manager_stdin_writer(platform::WritePipe stdin_pipe, std::shared_ptr<CommandQueue> queue);
// Each line of the manager's standard error, decoded (invalid UTF-8 replaced), is appended to the
// log followed by "\n"; the log is rotated at kManagerLogRotateBytes.
void run_manager_stderr_logger(std::filesystem::path log_path, platform::ReadPipe stderr_pipe);

// <local app data>/com.obrelu.zedodavivir/multistream (not created).
Result<std::filesystem::path> multistream_buffer_dir();

// Removes the Party Clip work an earlier run's manager left in the buffer folder (the candidates'
// files of their streams among it): a manager removes it when it ends, one that was killed does
// not. Only for the start, before this run starts a manager. Never fails.
void remove_stale_party_work();

// Interface command: asks a running manager to shut down; nothing without one.
Status shutdown_multistream(MultiStreamState& state);

// True while a stream is watched or a long operation runs.
Result<bool> multistream_is_busy(MultiStreamState& state);

Status mark_operation_busy(MultiStreamState& state, const std::string& key);
void finish_operation(MultiStreamState& state, const std::string& key);
void hold_operation_slot(Guarded<std::map<std::string, app::ProcessingSlot>>& slot_holds, const std::string& key,
                         app::ProcessingSlot slot);
// Removes exactly "party-sync:<id>" and the keys beginning "party-render:<id>:", with their slots.
void finish_party_operations(MultiStreamState& state, const std::string& party_id);
void forget_stream_urls(MultiStreamState& state, const std::string& stream_id);

}  // namespace tarvoni::multistream
