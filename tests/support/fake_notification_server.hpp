#pragma once
// A private D-Bus session bus and a fake org.freedesktop.Notifications service on it, for tests
// of desktop notifications without a desktop.
//
//   auto bus = PrivateSessionBus::start(dir.path());          // its own dbus-daemon
//   ScopedEnvironment env; env.set("DBUS_SESSION_BUS_ADDRESS", bus->address());
//   auto server = FakeNotificationServer::start(bus->address());
//   ... code under test shows a notification ...
//   server->notifications()   // what arrived, exactly
//
// The session bus connection of GLib (and libnotify's proxy on it) is made once per process:
// keep to one bus per test program. test_session_bus() gives exactly that.
#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace tarvoni::testing {

class PrivateSessionBus {
 public:
  // Starts `dbus-daemon` with a configuration written into `folder` (no service activation, so
  // nothing real answers on it).
  static Result<std::unique_ptr<PrivateSessionBus>> start(const std::filesystem::path& folder);
  ~PrivateSessionBus();
  const std::string& address() const { return address_; }

 private:
  PrivateSessionBus(platform::Process daemon, std::string address)
      : daemon_(std::move(daemon)), address_(std::move(address)) {}
  platform::Process daemon_;
  std::string address_;
};

// One fake D-Bus service on its own connection and thread. Subclasses answer the methods.
class FakeDbusService {
 public:
  FakeDbusService(const FakeDbusService&) = delete;
  FakeDbusService& operator=(const FakeDbusService&) = delete;
  virtual ~FakeDbusService();

 protected:
  FakeDbusService() = default;
  // Connects to the bus, exports `object_path` and owns `bus_name`; fails if the name is taken.
  Status serve(const std::string& address, const std::string& bus_name, const std::string& object_path,
               const std::string& introspection_xml);
  // Leaves the bus; subclasses call it in their destructor, before their members go.
  void stop();
  // Runs on the service thread. Must answer the invocation.
  virtual void handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) = 0;

 private:
  static void dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

// A private bus for the whole test program, started on first use, with DBUS_SESSION_BUS_ADDRESS
// pointing at it from then on. It ends with the program.
Result<std::string> test_session_bus_address();

struct ReceivedNotification {
  std::string app_name;
  std::string summary;
  std::string body;
};

// org.freedesktop.Notifications: records every Notify call.
class FakeNotificationServer : public FakeDbusService {
 public:
  // `capabilities` is what GetCapabilities answers (e.g. {"body", "body-markup"}).
  static Result<std::unique_ptr<FakeNotificationServer>> start(const std::string& address,
                                                               std::vector<std::string> capabilities = {"body"});
  ~FakeNotificationServer() override { stop(); }
  std::vector<ReceivedNotification> notifications() const;

 protected:
  void handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) override;

 private:
  FakeNotificationServer() = default;
  std::vector<std::string> capabilities_;
  mutable std::mutex mutex_;
  std::vector<ReceivedNotification> received_;
};

// org.freedesktop.FileManager1: records the URIs of every ShowItems call.
class FakeFileManager : public FakeDbusService {
 public:
  static Result<std::unique_ptr<FakeFileManager>> start(const std::string& address);
  ~FakeFileManager() override { stop(); }
  std::vector<std::vector<std::string>> shown_items() const;

 protected:
  void handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) override;

 private:
  FakeFileManager() = default;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> shown_;
};

}  // namespace tarvoni::testing
