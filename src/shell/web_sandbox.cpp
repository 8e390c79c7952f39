#include "shell/web_sandbox.hpp"

#include <cstdio>
#include <filesystem>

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
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace tarvoni::shell
