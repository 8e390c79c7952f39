#pragma once
// A recording AppHandle for tests.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_handle.hpp"

namespace tarvoni::testing {

class FakeAppHandle : public app::AppHandle {
 public:
  struct Event {
    std::string label;  // empty for an event to every window
    std::string name;
    Json payload;
  };

  Status allow_local_directory(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    if (!scope_error.empty()) return fail(scope_error);
    allowed.push_back(folder);
    return {};
  }
  Status check_local_directory(const std::filesystem::path&) override {
    std::lock_guard lock(mutex_);
    if (!scope_error.empty()) return fail(scope_error);
    return {};
  }
  Status allow_local_file(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    if (!allow_file) return app::AppHandle::allow_local_file(file);
    allowed_files.push_back(file);
    return {};
  }
  Status emit_all(std::string_view event, const Json& payload) override {
    if (before_emit) before_emit(event, payload);
    std::lock_guard lock(mutex_);
    events.push_back({"", std::string(event), payload});
    return {};
  }
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events.push_back({std::string(label), std::string(event), payload});
    return {};
  }
  std::filesystem::path resource_dir() const override { return resources; }

  std::vector<Event> events_snapshot() {
    std::lock_guard lock(mutex_);
    return events;
  }

  // Runs on the emitting thread before an event to every window is recorded (set it before any
  // thread emits): a test makes an event's delivery slow with it.
  std::function<void(std::string_view event, const Json& payload)> before_emit;
  std::vector<std::filesystem::path> allowed;
  bool allow_file = false;  // allow_local_file accepts (and records) files
  std::vector<std::filesystem::path> allowed_files;
  std::vector<Event> events;
  std::string scope_error;  // when set, allow_local_directory fails with it
  std::filesystem::path resources;

 private:
  std::mutex mutex_;
};

}  // namespace tarvoni::testing
