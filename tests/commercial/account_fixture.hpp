#pragma once
// Shared set-up of the account tests: a temporary home, the fake account service reached through
// the program's settings, a recording application handle and a virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "commercial/account_clock.hpp"
#include "commercial/identity_config.hpp"
#include "commercial/identity_session.hpp"
#include "support/fake_account_service.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::testing {

// Virtual time: sleeping advances both clocks at once and is recorded.
class FakeClock final : public commercial::AccountClock {
 public:
  std::int64_t wall_ms() override { return wall_.load(); }
  std::chrono::steady_clock::time_point monotonic() override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_.load()));
  }
  void sleep(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
    }
    wall_ += duration.count() + extra_per_sleep.count();
    mono_ += duration.count() + extra_per_sleep.count();
    std::this_thread::yield();
  }
  // Time that passes on top of every sleep (a slow network, say), so long limits come quickly.
  std::chrono::milliseconds extra_per_sleep{0};

  void set_wall_ms(std::int64_t value) { wall_ = value; }
  void advance(std::chrono::milliseconds by) {
    wall_ += by.count();
    mono_ += by.count();
  }
  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  void clear_sleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
  }

 private:
  std::atomic<std::int64_t> wall_{1'700'000'000'000};
  std::atomic<std::int64_t> mono_{1'000'000};
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

class AccountTest : public ::testing::Test {
 protected:
  AccountTest() {
    home.environment().set(commercial::kIssuerSetting, service.issuer());
    home.environment().set(commercial::kCaFileSetting, service.certificate().string());
    commercial::set_account_clock(&clock);
  }
  ~AccountTest() override { commercial::set_account_clock(nullptr); }

  std::uint64_t now() { return static_cast<std::uint64_t>(clock.wall_ms() / 1000); }

  // A session the fake accepts, stored as the signed-in user's; fresh unless `age` says otherwise.
  commercial::IdentitySession sign_in(std::uint64_t age = 0, std::uint64_t expires_in = 3600,
                                      std::string access = "access-a", std::string refresh = "refresh-a") {
    service.add_session(access, refresh);
    commercial::IdentitySession session{access, refresh, "Bearer", expires_in, now() - age};
    EXPECT_TRUE(commercial::store_identity_session(app, session));
    return session;
  }
  std::filesystem::path data_dir() { return home.local_app_data() / "com.obrelu.zedodavivir"; }

  TempHome home;
  test::FakeAccountService service;
  FakeAppHandle app;
  FakeClock clock;
};

}  // namespace tarvoni::testing
