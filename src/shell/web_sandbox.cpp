#include "shell/web_sandbox.hpp"

#include <cstdio>
#include <filesystem>

#include "platform/instance_lock.hpp"

namespace tarvoni::shell {

namespace {

// Where WebKitGTK looks for its helpers (Debian's packages "bubblewrap" and "xdg-dbus-proxy").
constexpr const char* kHelpers[] = {"/usr/bin/bwrap", "/usr/bin/xdg-dbus-proxy"};

}  // namespace

void enable_web_sandbox(WebKitWebContext* context) {
  for (const char* helper : kHelpers) {
    std::error_code error;
    if (!std::filesystem::exists(helper, error)) {
      std::fprintf(stderr, "web process sandbox off: %s is not installed\n", helper);
      return;
    }
  }
  // The engine's launcher aborts the whole program when its bus proxy cannot reach the session bus
  // (no address in the environment, or one nobody answers on), so without a bus the web processes
  // run unconfined.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address || !platform::session_bus_available()) {
    std::fprintf(stderr, "web process sandbox off: no session bus\n");
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace tarvoni::shell
