#pragma once
// Work handed to the main loop from other threads, and the loop kept awake for answers it awaits.
//
// Every task goes into one queue that one source of the main context empties, so handing one
// over takes no source of its own and no lock of the main context; the loop is woken only when it
// may be asleep (it says so before it sleeps), otherwise it finds the task on its next turn.
//
// While a call made from the main loop waits for its answer, the loop turns without sleeping for
// a short while after the call (kAnswerWait): most commands answer within it, and a loop that is
// awake takes the answer at once, where a sleeping one must first be woken for it (on a virtual
// machine the dearest step of a call's round trip). Past that while, once a turn of the loop took
// long (its thread taken off its core, or work of its own), or with no call waiting, the loop
// sleeps as before: nothing here wakes an idle loop.
#include <chrono>
#include <functional>

namespace tarvoni::shell {

inline constexpr std::chrono::microseconds kAnswerWait{500};

// Runs `task` on the main loop (at once when already on the main thread while the loop runs).
// Never on another thread: once the loop has ended, tasks from other threads are not run.
void run_on_main(std::function<void()> task);

// Main thread only, once per call each: a call made from the loop now waits for its answer; its
// answer has come.
void answer_awaited();
void answer_arrived();

}  // namespace tarvoni::shell
