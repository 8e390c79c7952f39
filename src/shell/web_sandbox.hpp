#pragma once
// WebKit's web-process sandbox: every web process of a context runs inside bubblewrap (its own
// mount, PID, IPC and user namespaces, a read-only view of the system, no access to the user's
// files beyond the context's own data folders) and reaches the session bus only through
// xdg-dbus-proxy. It must be turned on before the context starts its first web process.
#include <webkit2/webkit2.h>

namespace tarvoni::shell {

// Turns the sandbox on for `context` when bubblewrap and xdg-dbus-proxy are installed and the
// session bus named in the environment answers; otherwise a web process could not start at all,
// so the context then stays as it is and the reason is written to standard error.
void enable_web_sandbox(WebKitWebContext* context);

}  // namespace tarvoni::shell
