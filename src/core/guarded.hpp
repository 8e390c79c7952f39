#pragma once
// Guarded<T>: data behind its own mutex, with the broken-lock rule. When an exception leaves the
// scope of a holder, the lock is marked broken; later lock() calls then return nothing, and the
// caller answers its "... unavailable." message. lock_even_if_broken() is for the one state that
// goes on with its data regardless (the processing budget).
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvoni {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Guarded& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->broken_ = true;
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    // Whether an earlier holder left the lock broken (only for holds of try_lock_even_if_broken).
    bool broken() const { return owner_->broken_; }

   private:
    friend class Guarded;
    Lock(Guarded& owner, std::unique_lock<std::mutex> held)
        : owner_(&owner), lock_(std::move(held)), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  template <class... Args>
  explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}

  // Nothing when the lock is broken.
  std::optional<Lock> lock() {
    Lock held(*this);
    if (broken_) return std::nullopt;
    return std::optional<Lock>(std::move(held));
  }

  Lock lock_even_if_broken() { return Lock(*this); }

  // Without waiting: nothing while another holder has it. A broken lock is taken too; the caller
  // asks the hold whether it is broken.
  std::optional<Lock> try_lock_even_if_broken() {
    std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
    if (!held.owns_lock()) return std::nullopt;
    return std::optional<Lock>(Lock(*this, std::move(held)));
  }

  bool is_broken() const {
    std::lock_guard guard(mutex_);
    return broken_;
  }

  // For tests and for holders that fail without an exception.
  void mark_broken() {
    std::lock_guard guard(mutex_);
    broken_ = true;
  }

 private:
  mutable std::mutex mutex_;
  bool broken_ = false;
  T value_{};
};

}  // namespace tarvoni
