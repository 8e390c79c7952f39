#pragma once
// Live monitoring's managed state: the running manager, the watched streams, the duplicate-start
// index, the busy operations with their held processing slots, the safe capacity and the last
// detection state. Every member has its own lock (the capacity is one atomic word); no operation
// holds two of them at once.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/processing_budget.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"
#include "processing/job_thread_tally.hpp"

namespace tarvoni::multistream {

class CommandQueue;

// The sending side of a manager's command queue. The standard-input writer ends once the last
// sender is gone (the handle was dropped and no send is in progress).
class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) {}
  ~CommandSender();
  CommandSender(const CommandSender&) = delete;
  CommandSender& operator=(const CommandSender&) = delete;
  const std::shared_ptr<CommandQueue>& queue() const { return queue_; }

 private:
  std::shared_ptr<CommandQueue> queue_;
};

// The manager process, shared with its output reader (which waits for it at the end).
using ManagerProcess = Guarded<std::optional<platform::Process>>;

struct ManagerHandle {
  std::shared_ptr<ManagerProcess> process;
  std::shared_ptr<CommandSender> sender;
  platform::JobHandle job;  // ends the manager and everything it started when dropped
  // Counts up with every manager started, so the cleanup of an ended manager can tell its own
  // handle from one started meanwhile.
  std::uint64_t generation = 0;
};

struct MultiStreamState {
  Guarded<std::optional<ManagerHandle>> manager;
  Guarded<std::set<std::string>> active_streams;
  Guarded<std::map<std::string, std::string>> url_index;  // duplicate key -> stream id
  Guarded<std::set<std::string>> busy_operations;
  std::atomic<std::uint64_t> safe_capacity{0};
  Guarded<Json> detection;
  Guarded<std::map<std::string, app::ProcessingSlot>> slot_holds;  // by operation key

  // Serialises manager starts, so at most one manager process exists (never held with a member lock).
  std::mutex start_mutex;
  std::atomic<std::uint64_t> generations{0};
  // The manager's three threads hold a token each; shutdown waits for them.
  std::shared_ptr<processing::JobThreadTally> threads = std::make_shared<processing::JobThreadTally>();
};

inline constexpr const char* kStateUnavailable = "Multi-Stream state unavailable.";
inline constexpr const char* kOperationStateUnavailable = "Multi-Stream operation state unavailable.";

}  // namespace tarvoni::multistream
