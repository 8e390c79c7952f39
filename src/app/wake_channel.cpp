/*
 * Sender and receiver share one block with a mutex, a condition variable, a count of pending
 * wake-ups and a flag for the receiver's life. Sending raises the count and signals; receiving
 * lowers it under the same mutex. Closing clears the flag and the count together.
 */
#include "app/wake_channel.hpp"

#include <condition_variable>
#include <mutex>

namespace tarvoni::app {

struct WakeChannel::Shared {
  std::mutex mutex;
  std::condition_variable signal;
  std::uint64_t pending = 0;
  bool receiver_alive = true;
};

std::pair<WakeChannel::Sender, WakeChannel::Receiver> WakeChannel::create() {
  auto shared = std::make_shared<Shared>();
  return {Sender(shared), Receiver(shared)};
}

bool WakeChannel::Sender::send() const {
  if (!shared_) return false;
  {
    std::lock_guard lock(shared_->mutex);
    // Tested under the same lock as the increment, so no wake-up can be added after close has
    // zeroed the count.
    if (!shared_->receiver_alive) return false;
    ++shared_->pending;
  }
  // Signalled after unlocking, so the woken receiver need not wait for this thread to release the
  // mutex.
  shared_->signal.notify_one();
  return true;
}

bool WakeChannel::Sender::is_connected() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->receiver_alive;
}

WakeChannel::Receiver& WakeChannel::Receiver::operator=(Receiver&& other) noexcept {
  if (this != &other) {
    // A defaulted move would only drop the old block, and its senders would go on seeing a live
    // receiver.
    close();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

WakeChannel::Receiver::~Receiver() { close(); }

void WakeChannel::Receiver::close() {
  // Empty once the receiver has been moved from; its channel then lives on in the new owner.
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_alive = false;
  shared_->pending = 0;
}

// Like the other receiving calls, needs a receiver that has not been moved from.
bool WakeChannel::Receiver::try_receive() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->pending == 0) return false;
  --shared_->pending;
  return true;
}

bool WakeChannel::Receiver::wait_for(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(shared_->mutex);
  // The predicate is tested before sleeping too, so an earlier wake-up is taken at once and a
  // spurious one does not count.
  if (!shared_->signal.wait_for(lock, limit, [&] { return shared_->pending > 0; })) return false;
  --shared_->pending;
  return true;
}

void WakeChannel::Receiver::wait() {
  std::unique_lock lock(shared_->mutex);
  shared_->signal.wait(lock, [&] { return shared_->pending > 0; });
  --shared_->pending;
}

std::uint64_t WakeChannel::Receiver::drain() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->pending, 0);
}

WakeChannel::Sender WakeChannel::Receiver::sender() const { return Sender(shared_); }

}  // namespace tarvoni::app
