#pragma once
// The one entry point of every interface call: finds the command by its exact name, decodes its
// arguments, runs it and answers.
//
// Synchronous commands run one at a time, in call order, on one serial executor thread (never
// the caller's thread), so they keep their one-after-another behaviour without holding up the
// windows. Asynchronous commands run on a small task runtime; their blocking work goes to a
// separate blocking pool, one task per call.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "states/managed_states.hpp"
#include "commands/command_table.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commands {

// An unknown command's name is echoed back at most this long.
inline constexpr std::size_t kMaxEchoedCommandName = 64;

// "Command <name> not found", the name cut to its first 64 bytes (whole characters) and "…": a
// page cannot make the answer (or a log of it) as large as its message.
std::string unknown_command_text(std::string_view name);

class CommandDispatcher {
 public:
  // The program's command table.
  CommandDispatcher(app::AppHandle& app, states::ManagedStates& states);
  // Another table (tests).
  CommandDispatcher(app::AppHandle& app, states::ManagedStates& states, CommandTable table);
  ~CommandDispatcher();  // stops the executor and the runtime, finishing queued work
  CommandDispatcher(const CommandDispatcher&) = delete;
  CommandDispatcher& operator=(const CommandDispatcher&) = delete;

  // The answer to one call: on success the compact JSON text of the value ("null" for a command
  // that returns nothing; records keep their field order, which is why this is text and not a
  // key-sorted Json), on failure the error text to reject the call with. Called exactly once per
  // call, on any thread.
  using Reply = std::function<void(Result<std::string>)>;

  // Never blocks the caller. Unknown name -> reply unknown_command_text(name).
  void dispatch(std::string name, Json args, Reply reply);
  bool has_command(std::string_view name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvoni::commands
