/*
 * Gives a test its own folder tree and environment, and undoes both when the objects go out of
 * scope. TempHome builds its folders through its TempDir, then points the variables at them
 * through its ScopedEnvironment, which notes each old value before changing it. Because the
 * ScopedEnvironment is the later member, it is destroyed first: the variables have their old
 * values back before the folder they named is deleted. The environment belongs to the whole
 * process, so two TempHome objects alive at once would share it.
 */
#include "support/temp_home.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tarvoni::testing {

ScopedEnvironment::~ScopedEnvironment() {
  // Newest first, so a variable changed twice ends with its original value.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

void ScopedEnvironment::remember(const std::string& name) {
  // The value is copied into the list, because the pointer from getenv may not survive the setenv
  // or unsetenv that follows. An empty optional marks a variable that was not set, which the
  // destructor must unset rather than set to an empty string.
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters inside the string itself, so pattern holds the real
  // folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; give them back their write permission first.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (ignored) break;
    // The write permission is added before the iterator steps into the folder. Links are left out,
    // since permissions follows them and would change a target outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::make_dir(const std::filesystem::path& relative) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full);
  return full;
}

std::filesystem::path TempDir::write_file(const std::filesystem::path& relative, std::string_view bytes) const {
  auto full = path_ / relative;
  if (full.has_parent_path()) std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full;
}

std::optional<std::string> read_text_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  // An empty file gives an empty string, not an empty optional.
  return all.str();
}

TempHome::TempHome() : dir_("tarvoni-home") {
  for (const auto& folder : {config(), data(), cache(), videos()}) std::filesystem::create_directories(folder);
  dir_.write_file("home/.config/user-dirs.dirs", "# written by the test fixture\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  environment_.set("HOME", home().string());
  environment_.set("XDG_CONFIG_HOME", config().string());
  environment_.set("XDG_DATA_HOME", data().string());
  environment_.set("XDG_CACHE_HOME", cache().string());
  environment_.set("LOCALAPPDATA", local_app_data().string());
  // Nothing from the machine running the tests leaks in.
  environment_.unset("XDG_VIDEOS_DIR");
  environment_.unset("PROGRAMFILES");
}

}  // namespace tarvoni::testing

namespace tarvoni::testing {

void write_text(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read_text(const std::filesystem::path& file) { return read_text_file(file).value_or(""); }

}  // namespace tarvoni::testing
