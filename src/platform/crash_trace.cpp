#include "platform/crash_trace.hpp"

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace tarvoni::platform {

namespace {

// Only async-signal-safe calls below: write(2), backtrace_symbols_fd, sigaction, raise. backtrace() itself
// may load libgcc on its first call, so install_crash_trace makes that call ahead of time.

void write_text(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void write_number(long value) {
  char digits[24];
  int at = sizeof digits;
  digits[--at] = '\0';
  const bool negative = value < 0;
  unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[--at] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && at > 1);
  if (negative) digits[--at] = '-';
  write_text(digits + at);
}

void report(int signal_number) {
  write_text("\nTarvoni crashed: signal ");
  write_number(signal_number);
  write_text(" (");
  write_text(sigabbrev_np(signal_number) ? sigabbrev_np(signal_number) : "?");
  write_text(") in thread ");
  write_number(static_cast<long>(::syscall(SYS_gettid)));
  write_text("; call stack:\n");
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  write_text("end of call stack\n");
}

// Every signal whose default action ends the process with a core dump and that a fault raises:
// the web engine's own checks end in a trap (SIGTRAP for int3, SIGILL for ud2) or an abort.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

void on_fatal_signal(int signal_number) {
  // Once: a library that installed its handler after this one (JavaScriptCore does) calls this
  // one for the faults it does not handle itself, and would do so again for the raise below.
  static volatile sig_atomic_t reported = 0;
  if (!reported) {
    reported = 1;
    report(signal_number);
  }
  // The default action, whoever's handler is installed now: the same signal ends the process as
  // it would have without any handler (at once, or when the handler that called this one returns).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  ::raise(signal_number);
}

}  // namespace

void install_crash_trace() {
  void* warm_up[1];
  (void)::backtrace(warm_up, 1);

  // Its own stack, so that a stack overflow can still be reported.
  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_NODEFER;  // the handler itself puts the default action back
  for (int signal_number : kFatalSignals) ::sigaction(signal_number, &action, nullptr);
}

}  // namespace tarvoni::platform
