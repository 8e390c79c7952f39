// The processing worker: started by the host once per clip job, one-shot question or live
// monitoring session. The mode comes from the command line (worker_modes.hpp); a clip job reports
// events on standard output and listens for "cancel" on standard input.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "worker/worker_modes.hpp"

int main(int argc, char** argv) {
  using namespace tarvoni::worker;
  // A host that stops reading must not kill the worker half-way through a cleanup.
  std::signal(SIGPIPE, SIG_IGN);
  ToolRunner runner;
  std::optional<ControlReader> control;
  WorkerIo io{runner, control, stdin, stdout, stderr};
  const int code = run_worker(std::vector<std::string>(argv + 1, argv + argc), io);
  std::fflush(stdout);
  std::fflush(stderr);
  // The control reader may still be blocked reading standard input; leave without unwinding it
  // (and without destroying what it uses).
  std::_Exit(code);
}
