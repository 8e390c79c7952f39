/*
 * Runs a private D-Bus session bus and puts recording desktop services on it, so tests can see
 * what a program asks of the desktop. PrivateSessionBus starts dbus-daemon and reads its address,
 * which goes to a service's start(). That calls serve(), which connects, registers the object and
 * claims the bus name on a thread of its own, and returns once this has worked or failed. From
 * then on dispatch() passes calls on that thread to the service's handle(), which records under a
 * mutex what the test thread later reads as copies. stop() ends the loop and joins the thread.
 */
#include "support/fake_notification_server.hpp"

#include <gio/gio.h>

#include <stdlib.h>

#include <fstream>
#include <future>

namespace tarvoni::testing {

namespace {

// The daemon picks a fresh socket under /tmp, so it doesn't clash with the desktop's own bus. The
// own rule matters to serve(): without it the bus would refuse RequestName.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// GDBus checks incoming arguments against this XML before it calls dispatch(), so handle() can
// unpack them unchecked. Change a signature here and the format string in handle() must change
// with it.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u" name="id"/><arg type="u" name="reason"/></signal>
    <signal name="ActionInvoked"><arg type="u" name="id"/><arg type="s" name="action_key"/></signal>
  </interface>
</node>)";

}  // namespace

namespace {

// The three methods share the signature (ass), which lets FakeFileManager::handle() unpack the
// arguments before it looks at the method name.
constexpr const char* kFileManagerIntrospection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// Takes ownership: the error is freed here and must not be used afterwards. Null gives "unknown
// error".
std::string take_error(GError* error) {
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

}  // namespace

// The folder must exist. It is needed just until this returns, because the daemon has read its
// configuration by then.
Result<std::unique_ptr<PrivateSessionBus>> PrivateSessionBus::start(const std::filesystem::path& folder) {
  const auto config = folder / "session-bus.conf";
  {
    // The inner block closes the stream, so the whole text is on disk before the daemon opens the
    // file.
    std::ofstream out(config);
    out << kBusConfig;
    if (!out) return fail("cannot write " + config.string());
  }
  platform::ProcessOptions options;
  // --print-address makes the daemon write its address to the pipe read below. --nofork keeps it
  // the very process started here, so that terminate() and wait() reach it.
  options.argv = {"dbus-daemon", "--config-file=" + config.string(), "--print-address", "--nofork"};
  options.stdout_mode = platform::Stdio::Pipe;
  options.kill_on_close = true;
  auto daemon = TRY(platform::start_process(options));
  auto out = daemon.take_stdout();
  platform::LineReader lines(*out);
  auto first = lines.next();
  // Covers a failed read, output that ended without a line, and an empty line. The daemon is ended
  // and waited for in each case, so a failed start leaves no process behind.
  if (!first || !*first || (*first)->empty()) {
    (void)daemon.terminate();
    (void)daemon.wait();
    return fail("dbus-daemon printed no address");
  }
  return std::unique_ptr<PrivateSessionBus>(new PrivateSessionBus(std::move(daemon), **first));
}

// Starts one bus on the first call and hands out its address afterwards. It also sets
// DBUS_SESSION_BUS_ADDRESS for the whole process, so code that looks up the session bus later
// finds this one. After a failure the pointer is still null and the next call tries again.
Result<std::string> test_session_bus_address() {
  static std::mutex mutex;
  static PrivateSessionBus* bus = nullptr;  // left running: kill-on-close ends it with the program
  std::lock_guard lock(mutex);
  if (!bus) {
    // Must be a writable array: mkdtemp replaces the X characters in place, and the same buffer
    // then names the folder to remove.
    char pattern[] = "/tmp/tarvoni-bus-XXXXXX";
    if (!::mkdtemp(pattern)) return fail("cannot make a folder for the bus configuration");
    auto started = PrivateSessionBus::start(pattern);
    // The daemon has read its configuration by the time it prints its address.
    std::error_code ignored;
    // Comes before the check of the result, so that a failed start leaves no folder behind either.
    std::filesystem::remove_all(pattern, ignored);
    if (!started) return fail(started.error());
    bus = started->release();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  }
  return bus->address();
}

PrivateSessionBus::~PrivateSessionBus() {
  (void)daemon_.terminate();
  (void)daemon_.wait();
}

FakeDbusService::~FakeDbusService() { stop(); }

// A plain static function because GDBus takes a C callback; self is the pointer given at
// registration. It runs on the serving thread, and handle() has to answer the invocation exactly
// once.
void FakeDbusService::dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<FakeDbusService*>(self)->handle(method, parameters, invocation);
}

// Blocks until the thread has reported through the promise, so on success clients can already call
// the service. Don't call it again before stop(): assigning to a joinable std::thread ends the
// program.
Status FakeDbusService::serve(const std::string& address, const std::string& bus_name, const std::string& object_path,
                              const std::string& introspection_xml) {
  // A context of its own lets the service answer while the test thread blocks or runs no main loop
  // at all.
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<Status> ready;
  auto ready_future = ready.get_future();
  thread_ = std::thread([this, address, bus_name, object_path, introspection_xml, &ready] {
    // Must come before the registration, because GDBus delivers method calls to the context that
    // is the thread's default at that moment. It also makes this thread the context's owner, which
    // stop() relies on.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
      // The promise lives on the stack of serve(), which may return as soon as it has the value,
      // so the thread must not touch it after this.
      ready.set_value(fail("cannot connect to the bus: " + take_error(error)));
      g_main_context_pop_thread_default(context_);
      return;
    }
    static const GDBusInterfaceVTable vtable = {&FakeDbusService::dispatch, nullptr, nullptr, {nullptr}};
    // The XML must be valid and hold an interface: the result is used unchecked, and just the
    // first interface is registered.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml.c_str(), nullptr);
    const guint registration = g_dbus_connection_register_object(connection, object_path.c_str(), node->interfaces[0],
                                                                 &vtable, this, nullptr, &error);
    Status outcome;
    if (registration == 0) outcome = fail("cannot register: " + take_error(error));
    // The name is requested after the object is registered, so a client that sees the name appear
    // finds the object behind it.
    if (outcome) {
      // DO_NOT_QUEUE (4): either we own the name now or we fail.
      GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", bus_name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      if (!reply) {
        outcome = fail("cannot own " + bus_name + ": " + take_error(error));
      } else {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        // 1 means primary owner. If another connection holds the name, the bus answers with a
        // different number instead of an error, so a successful call alone proves nothing.
        if (result != 1) outcome = fail(bus_name + " is owned by someone else");
      }
    }
    const bool serving = static_cast<bool>(outcome);
    ready.set_value(outcome);
    // Runs until stop() quits the loop. After a failure it is skipped and the thread goes straight
    // to the cleanup.
    if (serving) g_main_loop_run(loop_);

    // A registration of 0 means there is nothing to undo. The bus name needs no release of its
    // own, as the bus drops it when the connection closes.
    if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
  });
  Status started = ready_future.get();
  // Joins the finished thread and frees the loop and context, so a failed start leaves the object
  // as it was before.
  if (!started) stop();
  return started;
}

// Can be called repeatedly: a second call finds no joinable thread and null pointers. It must not
// run on the serving thread, which can't join itself.
void FakeDbusService::stop() {
  if (thread_.joinable()) {
    // While the serving thread owns the context, the quit is queued and runs inside the loop.
    // Quitting directly from here could come before g_main_loop_run, which would then set the loop
    // running again, and join() would wait forever.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  // Freed after the join, since the thread uses both until it ends.
  if (loop_) g_main_loop_unref(std::exchange(loop_, nullptr));
  if (context_) g_main_context_unref(std::exchange(context_, nullptr));
}

Result<std::unique_ptr<FakeNotificationServer>> FakeNotificationServer::start(const std::string& address,
                                                                              std::vector<std::string> capabilities) {
  std::unique_ptr<FakeNotificationServer> server(new FakeNotificationServer());
  // Set before serve() starts the thread, because handle() reads the list there without a lock.
  server->capabilities_ = std::move(capabilities);
  TRY_STATUS(server->serve(address, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", kIntrospection));
  return server;
}

void FakeNotificationServer::handle(const std::string& method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation) {
  if (method == "GetCapabilities") {
    GVariantBuilder caps;
    // The explicit array type makes an empty capability list valid. g_variant_new below consumes
    // the builder, so it needs no clearing.
    g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
    for (const auto& cap : capabilities_) g_variant_builder_add(&caps, "s", cap.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
  } else if (method == "Notify") {
    const gchar *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    // The &s strings point into parameters and are not freed; the two iterators are allocated and
    // must be. Some values are unpacked just because the format has to match the whole tuple.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    guint32 id = 0;
    {
      std::lock_guard lock(mutex_);
      received_.push_back({app_name, summary, body});
      // The id is the count after adding, so the first notification gets 1 and the second 2, and
      // 0, which is no valid id, can't occur. A call with replaces_id 1 is recorded as a new entry
      // with a new id too.
      id = static_cast<guint32>(received_.size());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (method == "CloseNotification") {
    // A null value sends an empty reply. The closed notification stays in the record.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1.0", "1.2"));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method.c_str());
  }
}

std::vector<ReceivedNotification> FakeNotificationServer::notifications() const {
  std::lock_guard lock(mutex_);
  return received_;
}

Result<std::unique_ptr<FakeFileManager>> FakeFileManager::start(const std::string& address) {
  std::unique_ptr<FakeFileManager> manager(new FakeFileManager());
  TRY_STATUS(manager->serve(address, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                            kFileManagerIntrospection));
  return manager;
}

void FakeFileManager::handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariantIter* uris = nullptr;
  const gchar* startup_id = nullptr;
  // Unpacked for all three methods, but ShowItems alone is recorded; the other two are answered
  // and leave no trace.
  g_variant_get(parameters, "(as&s)", &uris, &startup_id);
  std::vector<std::string> items;
  const gchar* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) items.emplace_back(uri);
  g_variant_iter_free(uris);
  if (method == "ShowItems") {
    std::lock_guard lock(mutex_);
    // One entry per call: a ShowItems call with two URIs adds one list of two strings, so a test
    // can tell it from two calls with one URI each.
    shown_.push_back(std::move(items));
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

std::vector<std::vector<std::string>> FakeFileManager::shown_items() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace tarvoni::testing
