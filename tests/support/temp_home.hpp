#pragma once
// A temporary home for tests: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// LOCALAPPDATA point into a fresh folder (with a Videos folder and a user-dirs.dirs naming it)
// for the life of the object; the variables are restored and the folder removed afterwards.
//
//   TEST(Something, Works) {
//     tarvoni::testing::TempHome home;
//     ... home.config() / "com.obrelu.zedodavivir" ...
//   }
// or derive a fixture from TempHomeTest and use `home`.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvoni::testing {

// Sets or removes environment variables and puts the old values back when destroyed.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh temporary folder, removed (even when parts were made read-only) when destroyed.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tarvoni-test");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  // Helpers relative to the folder; parents are created.
  std::filesystem::path make_dir(const std::filesystem::path& relative) const;
  std::filesystem::path write_file(const std::filesystem::path& relative, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Reads a whole file; an empty optional when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& file);

// Writes a whole file, creating its folder first.
void write_text(const std::filesystem::path& file, std::string_view text);
// Reads a whole file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& file);

class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path config() const { return home() / ".config"; }         // XDG_CONFIG_HOME
  std::filesystem::path data() const { return home() / ".local" / "share"; }  // XDG_DATA_HOME
  std::filesystem::path cache() const { return home() / ".cache"; }           // XDG_CACHE_HOME
  // LOCALAPPDATA: the same folder as XDG_DATA_HOME, so both lookups agree.
  std::filesystem::path local_app_data() const { return data(); }
  std::filesystem::path videos() const { return home() / "Videos"; }

  // More variables for this test, restored with the rest.
  ScopedEnvironment& environment() { return environment_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ScopedEnvironment environment_;
};

class TempHomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

}  // namespace tarvoni::testing
