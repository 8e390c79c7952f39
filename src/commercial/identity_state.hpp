#pragma once
// The account sign-in: two shared atomic flags, both false at start-up. The cancel command only
// sets the cancel flag; it takes no lock and never waits for the sign-in.
#include <atomic>
#include <memory>

namespace tarvoni::commercial {

struct IdentityState {
  std::shared_ptr<std::atomic<bool>> login_running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tarvoni::commercial
