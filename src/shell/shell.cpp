/*
 * Starts the desktop program and carries out the calls the rest of the program makes on it. The
 * first launch reaches the command-line handler through the GTK application and builds the file
 * server, the web context and the configured windows, in that order, before the setup hook runs. A
 * later launch only reaches the second-launch hook. Calls that act on an existing window find it
 * by label in a shared map, while events go to a queue until the closing flag is set. Hooks have
 * to be set before the loop runs, because the handler reads them when a launch arrives.
 */
#include "shell/shell.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/deep_link_arguments.hpp"
#include "shell/schemes.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

std::string no_window(const std::string& label) { return "window not found: " + label; }

}  // namespace

// Hands over the caller's reference: the task keeps the bare pointer, so the caller must not touch
// the object afterwards. Null is ignored, so a holder that never took a reference may call this
// too.
void release_on_main(gpointer object, GDestroyNotify release) {
  if (!object) return;
  run_on_main([object, release] { release(object); });
}

// `cfg` is empty after the first move, so the scope and the handle read the member `config`. This
// relies on `config` being declared before both of them.
Shell::Impl::Impl(Shell& shell, ShellConfig cfg)
    : owner(shell), config(std::move(cfg)), scope(config.local_file_scope), handle(shell, config.resource_dir) {
  events.on_listen([this](const std::string& window, const std::string& event) { tell_restarted_page(window, event); });
}

void Shell::Impl::start_file_server() {
  // A failed start is only printed. `file_server` then stays null, which is what makes
  // local_file_base answer with the scheme's origin instead.
  auto server = LocalFileServer::start([this](const std::filesystem::path& file) { return scope.open(file); });
  if (!server) {
    std::fprintf(stderr, "The local-file server did not start: %s\n", server.error().c_str());
    return;
  }
  file_server = std::move(*server);
}

std::string Shell::Impl::local_file_base() const {
  return file_server ? file_server->base() : std::string(kLocalFileOrigin);
}

ShellWindow* Shell::Impl::find_window(const std::string& label) {
  auto it = windows.find(label);
  // The pointer leads into the map's own entry. It stays valid while other windows come and go,
  // but not once this window's entry is erased.
  return it == windows.end() ? nullptr : &it->second;
}

// The Impl is built while `impl_` is still empty, so its constructor may keep the reference to the
// shell but must not call through it.
Shell::Shell(ShellConfig config) : impl_(std::make_unique<Impl>(*this, std::move(config))) {}

Shell::~Shell() {
  // Producers still waiting for room go on (their events are dropped), and nothing queued runs.
  impl_->outgoing.close();
  impl_->alive_token.reset();
  if (impl_->application) g_object_unref(impl_->application);
}

void Shell::on_setup(SetupHook hook) { impl_->setup = std::move(hook); }
void Shell::on_second_launch(SecondLaunchHook hook) { impl_->second_launch = std::move(hook); }

namespace {

// With G_APPLICATION_HANDLES_COMMAND_LINE this runs in the first instance for its own launch and
// again for later ones, and `started` tells them apart. The value returned is the exit status of
// the launch concerned.
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> arguments(argv, argv + argc);
  g_strfreev(argv);

  if (impl->started) {
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    if (impl->second_launch) impl->second_launch(impl->owner, arguments, cwd ? cwd : "");
    return 0;
  }
  // From here on hand_over_launch passes launches on; one whose task runs while this is false is
  // dropped.
  impl->started = true;
  impl->start_file_server();
  impl->create_context();
  // A window whose document waits for another window's page is made after that window, whose
  // page process its view shares.
  std::vector<const WindowSpec*> in_order;
  for (const auto& spec : impl->config.windows) in_order.push_back(&spec);
  // The partition is stable, so each group keeps its configured order. With "help" waiting for
  // "main", the list help, main, tools becomes main, tools, help.
  std::stable_partition(in_order.begin(), in_order.end(),
                        [](const WindowSpec* spec) { return spec->load_after_painted.empty(); });
  for (const WindowSpec* spec : in_order) {
    if (auto created = impl->create_window(*spec); !created) {
      std::fprintf(stderr, "error while running Tarvoni: Failed to setup app: %s\n", created.error().c_str());
      std::exit(1);
    }
  }
  // Has to follow the loop: only now is it known which awaited windows were never made.
  impl->start_loads_of_missing_windows();
  // The link the program was started with is remembered for the page to ask for.
  if (auto link = deep_link_from_arguments(arguments, impl->config.deep_link_schemes)) {
    std::lock_guard lock(impl->deep_link_mutex);
    impl->current_deep_link = *link;
  }
  if (impl->setup) impl->setup(impl->owner);
  return 0;
}

}  // namespace

int Shell::run(const std::vector<std::string>& arguments) {
  // Where the desktop session is named but cannot be reached, GTK would end the program with a
  // bare "cannot open display"; say what it means instead.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr,
                 "error while running Tarvoni: the desktop session cannot be reached (cannot open display %s). "
                 "To try Tarvoni without one, run it under Xvfb: xvfb-run -a scripts/run-tarvoni\n",
                 display && *display ? display : (wayland ? wayland : ""));
    return 1;
  }
  impl_->application = gtk_application_new(impl_->config.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(impl_->application, "command-line", G_CALLBACK(on_command_line), impl_.get());
  // The pointers lead into `arguments`, which outlives the loop. The closing null is not counted:
  // two arguments give three pointers and a count of 2.
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int code =
      g_application_run(G_APPLICATION(impl_->application), static_cast<int>(arguments.size()), argv.data());
  // The last window has gone: nothing is delivered to a page any more, and a producer waiting for
  // room in the event queue goes on at once instead of holding shutdown up.
  impl_->closing.store(true, std::memory_order_release);
  // Closed after the flag is set, so a producer let go here finds its next emit answered at once,
  // without queueing.
  impl_->outgoing.close();
  return code;
}

bool Shell::closing() const { return impl_->closing.load(std::memory_order_acquire); }

void Shell::hand_over_launch(std::vector<std::string> arguments, std::string working_folder) {
  Impl* impl = impl_.get();
  if (impl->closing.load(std::memory_order_acquire)) return;
  run_on_main([impl, arguments = std::move(arguments), working_folder = std::move(working_folder)] {
    // Asked again because the loop may have ended since the task was queued. `started` and the
    // hook are read only here, on the main loop, and not on the calling thread.
    if (impl->closing.load(std::memory_order_acquire) || !impl->started || !impl->second_launch) return;
    impl->second_launch(impl->owner, arguments, working_folder);
  });
}

bool Shell::has_window(const std::string& label) const { return impl_->windows.contains(label); }

Status Shell::create_window(const WindowSpec& spec) { return impl_->create_window(spec); }

std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> labels;
  // The map is ordered by label, so the list is alphabetical and says nothing about which window
  // was made first.
  for (const auto& [label, _] : impl_->windows) labels.push_back(label);
  return labels;
}

Status Shell::show_window(const std::string& label) {
  auto* w = impl_->find_window(label);
  if (!w) return fail(no_window(label));
  gtk_widget_show(GTK_WIDGET(w->window));
  return {};
}

Status Shell::close_window(const std::string& label) {
  auto* w = impl_->find_window(label);
  if (!w) return fail(no_window(label));
  if (w->remote)
    gtk_window_close(w->window);
  else
    impl_->close_page_window(*w);
  return {};
}

Status Shell::maximize_window(const std::string& label) {
  auto* w = impl_->find_window(label);
  if (!w) return fail(no_window(label));
  gtk_window_maximize(w->window);
  return {};
}

Status Shell::unminimize_window(const std::string& label) {
  auto* w = impl_->find_window(label);
  if (!w) return fail(no_window(label));
  gtk_window_deiconify(w->window);
  return {};
}

Status Shell::focus_window(const std::string& label) {
  auto* w = impl_->find_window(label);
  if (!w) return fail(no_window(label));
  // Presenting also shows a hidden window and restores a minimized one, so no separate call is
  // needed first.
  gtk_window_present(w->window);
  return {};
}

void Shell::handle_deep_link_arguments(const std::vector<std::string>& arguments) {
  auto link = deep_link_from_arguments(arguments, impl_->config.deep_link_schemes);
  if (!link) return;
  {
    // The lock ends before the event is emitted: queueing may wait for room, and a page's question
    // for the current link takes the same lock on the main loop. Storing first also means a page
    // that asks on hearing the event gets the new link.
    std::lock_guard lock(impl_->deep_link_mutex);
    impl_->current_deep_link = *link;
  }
  (void)emit_all("deep-link://new-url", Json::array({*link}));
}

std::optional<std::vector<std::string>> Shell::current_deep_links() const {
  std::lock_guard lock(impl_->deep_link_mutex);
  if (!impl_->current_deep_link) return std::nullopt;
  return std::vector<std::string>{*impl_->current_deep_link};
}

Status Shell::emit_all(const std::string& event, const Json& payload) {
  // An event dropped at shutdown still counts as success, so producers need no special case for
  // the program ending.
  if (impl_->closing.load(std::memory_order_acquire)) return {};
  impl_->queue_event(event, payload, std::nullopt);
  return {};
}

Status Shell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (impl_->closing.load(std::memory_order_acquire)) return {};
  // The label is not looked up here, because the window map belongs to the main thread and this
  // may run on another. Success therefore means queued, not delivered.
  impl_->queue_event(event, payload, label);
  return {};
}

Status Shell::allow_local_directory(const std::filesystem::path& folder) {
  return impl_->scope.allow_directory(folder);
}

Status Shell::allow_local_file(const std::filesystem::path& file) { return impl_->scope.allow_file(file); }

app::AppHandle& Shell::app_handle() { return impl_->handle; }

}  // namespace tarvoni::shell
