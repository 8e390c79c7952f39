#pragma once
// A tiny multi-producer wake-up channel. Messages carry nothing: a receiver that is woken
// re-reads whatever state it watches. Wake-ups are counted, so none sent while the receiver was
// busy is lost; several pending ones can be taken at once with drain().
//
//   auto [sender, receiver] = WakeChannel::create();
//   sender.send();                    // any thread; false once the receiver is gone
//   receiver.wait_for(400ms);         // true when a wake-up was taken
//
// Senders are cheap to copy (they share one counter). Dropping the receiver closes the channel:
// later sends are ignored and answer false.
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

namespace tarvoni::app {

class WakeChannel {
  struct Shared;

 public:
  class Sender {
   public:
    // Adds one wake-up. False (and nothing happens) when the receiver has gone.
    bool send() const;
    // True while the receiver exists.
    bool is_connected() const;

   private:
    friend class WakeChannel;
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver();

    // Takes one pending wake-up without waiting.
    bool try_receive();
    // Waits at most `limit` for a wake-up and takes it; false on time-out.
    bool wait_for(std::chrono::steady_clock::duration limit);
    // Waits for a wake-up and takes it.
    void wait();
    // Takes every pending wake-up; answers how many there were.
    std::uint64_t drain();
    // A sender for this channel.
    Sender sender() const;

   private:
    friend class WakeChannel;
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void close();
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> create();
};

using WakeSender = WakeChannel::Sender;
using WakeReceiver = WakeChannel::Receiver;

}  // namespace tarvoni::app
