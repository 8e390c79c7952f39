/*
 * Supplies the account code with the current time and with sleeping, through a pointer that can be
 * swapped at run time. While no clock is installed, calls fall back to the system clock.
 */
#include "commercial/account_clock.hpp"

#include <atomic>
#include <thread>

namespace tarvoni::commercial {
namespace {

class SystemClock final : public AccountClock {
 public:
  std::int64_t wall_ms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  std::chrono::steady_clock::time_point monotonic() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

SystemClock system_clock;
std::atomic<AccountClock*> installed{nullptr};

}  // namespace

AccountClock& account_clock() {
  AccountClock* clock = installed.load();
  return clock != nullptr ? *clock : system_clock;
}

void set_account_clock(AccountClock* clock) { installed.store(clock); }

std::uint64_t unix_seconds_now() {
  const std::int64_t ms = account_clock().wall_ms();
  // Division drops the part second, so 1999 ms gives 1. Negative readings become 0 because the
  // unsigned cast would turn them into huge values.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms / 1000);
}

}  // namespace tarvoni::commercial
