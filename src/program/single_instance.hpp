#pragma once
// Without a session bus the application cannot keep itself single (both launches would run as
// the first, on the same data): then a lock in the data folder does. The later launch hands its
// arguments to the running program, or says plainly that Tarvoni is already running.
#include <optional>
#include <string>
#include <vector>

#include "platform/instance_lock.hpp"
#include "shell/shell.hpp"

namespace tarvoni::program {

struct SingleInstance {
  std::optional<platform::InstanceLock> lock;  // held by the one running program
  std::optional<int> exit_code;                // set: this launch ends here with it
};

// With a session bus: nothing to do (the application's registration keeps it single).
SingleInstance claim_single_instance(const std::vector<std::string>& arguments);

// From now on later launches reach `shell` as second launches. Stop it (drop the lock) before
// the shell goes.
void hand_later_launches_to(SingleInstance& instance, shell::Shell& shell);

}  // namespace tarvoni::program
