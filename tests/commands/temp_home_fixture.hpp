/*
 * Points HOME and the XDG variables into a fresh folder under the system's temporary one, noting
 * each earlier value before changing it, and on destruction puts the values back and deletes the
 * folder. The environment belongs to the whole process, so nested instances must end in reverse
 * order of creation for the original values to return.
 */
#pragma once
// HOME and the XDG folders inside one temporary folder, restored afterwards (tests only).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvoni::testing {

namespace fs = std::filesystem;

class TempHome {
 public:
  TempHome() {
    root_ = fs::temp_directory_path() / ("tarvoni-commands-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter_++));
    // A process id can come round again, so a folder left under the same name is cleared first.
    fs::remove_all(root_);
    fs::create_directories(root_);
    set("HOME", root_);
    set("XDG_DATA_HOME", root_ / ".local/share");
    set("XDG_CONFIG_HOME", root_ / ".config");
    set("XDG_CACHE_HOME", root_ / ".cache");
    set("XDG_VIDEOS_DIR", root_ / "Videos");
    unset("LOCALAPPDATA");
  }
  ~TempHome() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // With an error code, a failed delete cannot throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  fs::path data_dir() const { return root_ / ".local/share/com.obrelu.zedodavivir"; }
  fs::path output_root() const { return root_ / "Videos/Zedodavivir"; }

 private:
  void remember(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  void set(const std::string& name, const fs::path& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }
  static inline int counter_ = 0;
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarvoni::testing
