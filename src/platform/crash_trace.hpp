#pragma once

namespace tarvoni::platform {

// On a fatal signal in any thread (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS)
// writes one line naming the signal and the thread, then the call stack, to standard error, and
// ends the process with the same signal (so a core dump and the parent's view of the exit stay as they were). Installed
// first thing in main, before any library adds handlers of its own: a library that handles some faults itself
// (JavaScriptCore does) passes the others on to this one.
void install_crash_trace();

}  // namespace tarvoni::platform
