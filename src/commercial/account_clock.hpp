#pragma once
// The clock of the account subsystem: wall time, a monotonic clock and sleeping. Retry waits,
// freshness, polling and the sign-in time limit all go through it, so tests can run them in
// virtual time.
#include <chrono>
#include <cstdint>

namespace tarvoni::commercial {

class AccountClock {
 public:
  virtual ~AccountClock() = default;
  // Milliseconds since 1970 (negative when the clock reads earlier).
  virtual std::int64_t wall_ms() = 0;
  virtual std::chrono::steady_clock::time_point monotonic() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// The clock in use: the system clock unless a test installed another.
AccountClock& account_clock();
// nullptr puts the system clock back. The clock must outlive every use.
void set_account_clock(AccountClock* clock);

// Whole seconds since 1970; 0 when the clock reads earlier.
std::uint64_t unix_seconds_now();

}  // namespace tarvoni::commercial
