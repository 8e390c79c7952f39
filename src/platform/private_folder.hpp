#pragma once
// Work folders nobody else can reach into. A folder under the system's temporary folder made
// from a fixed name or a process id can be made first by another local user, with links inside
// pointing at this user's files, which a run would then overwrite or read. Every work folder the
// host or the worker makes outside its own data folder is made here instead: a new folder with a
// random name (mkdtemp: never an existing folder or a link), mode 0700, so nothing inside it can
// be planted by anyone else.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

// The system's temporary folder ($TMPDIR, else /tmp); the one place that asks for it.
std::filesystem::path system_temp_folder();

// A private folder that is removed with everything in it (links removed, never followed) when
// the value goes; moving it hands the removal on.
class PrivateFolder {
 public:
  // "<parent>/<prefix>XXXXXX", made by mkdtemp with mode 0700. `parent` must exist. Fails with
  // the system's error text.
  static Result<PrivateFolder> make_in(const std::filesystem::path& parent, std::string_view prefix);
  // The same inside system_temp_folder().
  static Result<PrivateFolder> make_temporary(std::string_view prefix);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();

  std::filesystem::path path_;
};

}  // namespace tarvoni::platform
