/*
 * Carries commands from any calling thread to the manager's standard input and keeps the records
 * of long operations. A caller queues a line with a shared reply and waits on that reply; the
 * single writer thread takes lines in order, writes them in short steps and finishes each reply.
 * The reply's phase and byte count settle who wins when a timeout meets a write. A failed write
 * ends the writer, and every command still queued gets the same error.
 */
#include "multistream/manager_channel.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "contract/worker_modes.hpp"
#include "core/utf8.hpp"
#include "hook_queue/hook_queue_host.hpp"

namespace tarvoni::multistream {

namespace fs = std::filesystem;

// Telling the queue lets next() answer nothing once the remaining commands are taken, which ends
// the writer thread.
CommandSender::~CommandSender() {
  if (queue_) queue_->senders_gone();
}

// ---- CommandReply

bool CommandReply::begin_writing() {
  // Taken under the lock that await uses to abandon, so a command is either started or given up
  // here, never both.
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::Queued) return false;
  phase_ = Phase::Writing;
  return true;
}

Result<std::optional<std::size_t>> CommandReply::write_step(platform::WritePipe& pipe, std::string_view rest) {
  std::lock_guard lock(mutex_);
  // Checked again at each step, since a caller may still abandon a command in the Writing phase
  // while no byte of it is out.
  if (phase_ == Phase::Abandoned) return std::optional<std::size_t>();
  // Short waits, so that the lock is never held for long.
  auto written = TRY(pipe.write_some(rest, std::chrono::milliseconds(50)));
  // Once this is above zero, await can no longer take the command back.
  written_ += written;
  return std::optional<std::size_t>(written);
}

void CommandReply::finish(Status outcome) {
  {
    std::lock_guard lock(mutex_);
    // The caller has already returned with its timeout error, so nobody is left to read this
    // outcome.
    if (phase_ == Phase::Abandoned) return;
    phase_ = Phase::Done;
    outcome_ = std::move(outcome);
  }
  changed_.notify_all();
}

Status CommandReply::await(std::chrono::milliseconds limit, const std::function<void()>& end_manager) {
  std::unique_lock lock(mutex_);
  if (changed_.wait_for(lock, limit, [&] { return outcome_.has_value(); })) return *outcome_;
  // The lock is held again after the timed wait, so no write step can slip in between this test
  // and the change to Abandoned.
  if (phase_ == Phase::Queued || (phase_ == Phase::Writing && written_ == 0)) {
    phase_ = Phase::Abandoned;
    return fail("Multi-Stream manager tidak merespons dalam " + std::to_string(limit.count() / 1000) +
                "s (stdin write timeout).");
  }
  // Part of the line is in the pipe: its outcome decides what the caller keeps.
  if (!changed_.wait_for(lock, kPartialWriteLimit, [&] { return outcome_.has_value(); })) {
    // The writer needs this lock to see its write fail and to call finish; holding it while the
    // manager is ended would block both. The wait that follows has no limit and relies on the
    // writer finishing the reply.
    lock.unlock();
    if (end_manager) end_manager();
    lock.lock();
    changed_.wait(lock, [&] { return outcome_.has_value(); });
  }
  return *outcome_;
}

bool CommandReply::abandoned() {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Abandoned;
}

// ---- CommandQueue

Status CommandQueue::offer(Entry entry) {
  {
    std::lock_guard lock(mutex_);
    // Tested under the same lock that close_and_drain takes, so no command can enter after the
    // drain and be left without an answer.
    if (writer_ended_) return fail(kManagerStopped);
    // Commands their callers gave up on hold no place: the writer would only skip them.
    std::erase_if(entries_, [](const Entry& queued) { return queued.reply->abandoned(); });
    // Only waiting commands count. The one being written has left the queue, so 32 can wait beside
    // it.
    if (entries_.size() >= kCommandQueueCapacity) return fail(kQueueFull);
    entries_.push_back(std::move(entry));
  }
  changed_.notify_all();
  return {};
}

std::optional<CommandQueue::Entry> CommandQueue::next() {
  std::unique_lock lock(mutex_);
  // Departed senders alone do not end the queue: commands still waiting are handed out first.
  changed_.wait(lock, [&] { return !entries_.empty() || senders_gone_; });
  if (entries_.empty()) return std::nullopt;
  Entry entry = std::move(entries_.front());
  entries_.pop_front();
  return entry;
}

std::deque<CommandQueue::Entry> CommandQueue::close_and_drain() {
  std::lock_guard lock(mutex_);
  writer_ended_ = true;
  // The entries are handed over so that their replies are finished outside the queue's lock.
  return std::exchange(entries_, {});
}

void CommandQueue::senders_gone() {
  {
    std::lock_guard lock(mutex_);
    senders_gone_ = true;
  }
  changed_.notify_all();
}

std::size_t CommandQueue::waiting() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// ---- sending

Status send_manager_command(Guarded<std::optional<ManagerHandle>>& manager, const Json& command) {
  return send_manager_command(manager, command, kCommandWriteLimit);
}

Status send_manager_command(Guarded<std::optional<ManagerHandle>>& manager, const Json& command,
                            std::chrono::milliseconds limit) {
  std::shared_ptr<CommandSender> sender;
  {
    // Only the sender is copied under the lock; the wait below can last seconds and would block
    // everyone else who needs the manager. The copy also keeps the sender alive until the reply is
    // in.
    auto held = manager.lock();
    if (!held) return fail(kStateUnavailable);
    if (!**held) return fail(kManagerNotRunning);
    sender = (**held)->sender;
  }
  std::string line;
  try {
    // The strict handler throws on invalid UTF-8 instead of altering it. Compact JSON escapes line
    // breaks inside strings, so one command stays one line.
    line = command.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& error) {
    return fail("Perintah Multi-Stream gagal: " + json_error_text(error));
  }
  // Shared with the queue entry, because the writer may still hold the reply after this caller has
  // timed out and returned.
  auto reply = std::make_shared<CommandReply>();
  const auto& queue = sender->queue();
  TRY_STATUS(queue->offer({std::move(line), reply}));
  return reply->await(limit, queue->end_manager);
}

// ---- writer and logger

void run_manager_stdin_writer(platform::WritePipe stdin_pipe, std::shared_ptr<CommandQueue> queue) {
  while (auto entry = queue->next()) {
    if (!entry->reply->begin_writing()) continue;  // its caller gave up before it was written
    const std::string text = entry->line + "\n";
    std::string_view rest = text;
    std::optional<std::string> error;
    bool abandoned = false;
    while (!rest.empty()) {
      auto written = entry->reply->write_step(stdin_pipe, rest);
      if (!written) {
        error = written.error();
        break;
      }
      if (!*written) {
        abandoned = true;  // its caller gave up before any of it was written
        break;
      }
      // A step may take only part of the line: with 60 of 100 bytes written, the next step offers
      // the last 40.
      rest.remove_prefix(**written);
    }
    if (abandoned) continue;
    if (!error) {
      entry->reply->finish({});
      continue;
    }
    const std::string message = "Multi-Stream manager tidak merespons: " + *error;
    entry->reply->finish(fail(message));
    // The failed line may be cut off midway, so nothing can follow it. Answering the waiting
    // commands now spares their callers the full time limit.
    for (auto& waiting : queue->close_and_drain()) waiting.reply->finish(fail(message));
    stdin_pipe.close();
    return;
  }
  (void)queue->close_and_drain();
  stdin_pipe.close();
}

namespace {

void rotate_if_large(const fs::path& log_path, std::ofstream& file) {
  std::error_code error;
  const auto size = fs::file_size(log_path, error);
  if (error || size <= kManagerLogRotateBytes) return;
  // Closed first because Windows can refuse to rename an open file. Reopening in append mode means
  // that after a failed rename logging simply continues in the same file.
  file.close();
  fs::rename(log_path, log_path.parent_path() / std::string(kOldManagerLogName), error);
  file.open(log_path, std::ios::binary | std::ios::app);
}

}  // namespace

void run_manager_stderr_logger(fs::path log_path, platform::ReadPipe stderr_pipe) {
  std::ofstream file(log_path, std::ios::binary | std::ios::app);
  if (!file) {
    stderr_pipe.close();
    return;
  }
  rotate_if_large(log_path, file);
  platform::LineReader reader(stderr_pipe);
  for (;;) {
    auto line = reader.next();
    if (!line || !*line) break;
    // A line that is not valid UTF-8 is logged with its bad bytes replaced, and logging goes on.
    file << utf8_lossy(**line) << '\n';
    file.flush();
    if (file) rotate_if_large(log_path, file);
    // A failed write leaves error bits that would silence every later line; clearing them lets the
    // next line try again.
    file.clear();
  }
  stderr_pipe.close();
}

Result<fs::path> multistream_buffer_dir() { return hook_queue::hook_queue_dir(); }

void remove_stale_party_work() {
  auto buffer = multistream_buffer_dir();
  if (!buffer) return;
  std::error_code ignored;  // a link there is removed, never followed
  fs::remove_all(*buffer / contract::kPartyWorkFolderName, ignored);
}

// ---- state operations

Status shutdown_multistream(MultiStreamState& state) {
  {
    auto held = state.manager.lock();
    if (!held) return fail(kStateUnavailable);
    // Leaving this block releases the manager lock, which send_manager_command takes again itself.
    if (!**held) return {};
  }
  return send_manager_command(state.manager, Json{{"command", "shutdown"}});
}

Result<bool> multistream_is_busy(MultiStreamState& state) {
  std::size_t streams = 0;
  {
    auto held = state.active_streams.lock();
    if (!held) return fail(kStateUnavailable);
    // The count is copied so that the two locks are never held together.
    streams = (*held)->size();
  }
  auto held = state.busy_operations.lock();
  if (!held) return fail(kOperationStateUnavailable);
  return streams > 0 || !(*held)->empty();
}

Status mark_operation_busy(MultiStreamState& state, const std::string& key) {
  auto held = state.busy_operations.lock();
  if (!held) return fail(kOperationStateUnavailable);
  (*held)->insert(key);
  return {};
}

// Safe to call for a key that holds no slot or is not marked; the missing part is simply passed
// over.
void finish_operation(MultiStreamState& state, const std::string& key) {
  if (auto held = state.busy_operations.lock()) (*held)->erase(key);
  std::optional<app::ProcessingSlot> slot;
  if (auto held = state.slot_holds.lock()) {
    if (auto found = (*held)->find(key); found != (*held)->end()) {
      slot.emplace(std::move(found->second));
      (*held)->erase(found);
    }
  }
  // The slot goes back to the budget here, after the lock is released.
}

void hold_operation_slot(Guarded<std::map<std::string, app::ProcessingSlot>>& slot_holds, const std::string& key,
                         app::ProcessingSlot slot) {
  // Declared before the lock, so it is destroyed after it: a replaced slot is given back with the
  // map already unlocked.
  std::optional<app::ProcessingSlot> replaced;
  auto held = slot_holds.lock();
  if (!held) return;  // `slot` is released when this returns
  if (auto found = (*held)->find(key); found != (*held)->end()) {
    replaced.emplace(std::move(found->second));
    found->second = std::move(slot);
  } else {
    (*held)->emplace(key, std::move(slot));
  }
}

namespace {

// The closing colon keeps ids apart: "party-render:p1:3" belongs to party "p1",
// "party-render:p12:3" does not.
bool belongs_to_party(const std::string& key, const std::string& party_id) {
  return key == "party-sync:" + party_id || key.starts_with("party-render:" + party_id + ":");
}

}  // namespace

void finish_party_operations(MultiStreamState& state, const std::string& party_id) {
  if (auto held = state.busy_operations.lock()) {
    std::erase_if(**held, [&](const std::string& key) { return belongs_to_party(key, party_id); });
  }
  // Collects the slots outside the lock's scope, so they are given back only after the map is
  // unlocked.
  std::vector<app::ProcessingSlot> released;
  if (auto held = state.slot_holds.lock()) {
    for (auto it = (*held)->begin(); it != (*held)->end();) {
      if (belongs_to_party(it->first, party_id)) {
        released.push_back(std::move(it->second));
        it = (*held)->erase(it);
      } else {
        ++it;
      }
    }
  }
}

void forget_stream_urls(MultiStreamState& state, const std::string& stream_id) {
  if (auto held = state.url_index.lock()) {
    // Matched by stream id, not by key, so every address entry that leads to the stream goes.
    std::erase_if(**held, [&](const auto& entry) { return entry.second == stream_id; });
  }
}

}  // namespace tarvoni::multistream
