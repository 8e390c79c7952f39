#pragma once
// The end of the program, once its last window has closed: stop taking commands, end every
// worker through its job handle (and whatever escaped its group), let the threads that use the
// application handle finish (job readers and monitors, command work, the hook queue's dispatcher
// and item runs), and only then let the caller tear down the shell, the dispatcher and the states.
//
// Work that does not end in time (a blocking task stuck in the network, say) is abandoned: the
// caller must then end the process without destroying what that work still uses.
#include <chrono>

#include "commands/dispatcher.hpp"
#include "states/managed_states.hpp"

namespace tarvoni::program {

// The whole budget of the end: the program is gone within a second of its last window.
inline constexpr std::chrono::milliseconds kShutdownLimit{800};

// True when everything ended within `limit`; false when something was abandoned.
bool end_background_work(commands::CommandDispatcher& dispatcher, states::ManagedStates& states,
                         std::chrono::milliseconds limit = kShutdownLimit);

}  // namespace tarvoni::program
