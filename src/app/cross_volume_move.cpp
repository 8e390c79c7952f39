#include "app/cross_volume_move.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/os_error.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

std::error_code errno_code(int number) { return {number, std::generic_category()}; }

// Flushes a file or folder to disk; a folder must be flushed for the names in it to last.
std::error_code sync_path(const fs::path& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errno_code(errno);
  std::error_code error;
  if (::fsync(fd) != 0 && errno != EINVAL) error = errno_code(errno);
  ::close(fd);
  return error;
}

// Copies one entry (recursively for a folder); links are copied as links, never followed.
std::error_code copy_entry(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(from, error);
  if (error) return error;
  switch (status.type()) {
    case fs::file_type::symlink: {
      fs::copy_symlink(from, to, error);
      return error;
    }
    case fs::file_type::regular: {
      fs::copy_file(from, to, fs::copy_options::none, error);
      if (error) return error;
      const auto written = fs::last_write_time(from, error);
      if (!error) fs::last_write_time(to, written, error);
      return sync_path(to, false);
    }
    case fs::file_type::directory: {
      fs::create_directory(to, from, error);
      if (error) return error;
      fs::directory_iterator it(from, error);
      if (error) return error;
      for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (auto child = copy_entry(it->path(), to / it->path().filename())) return child;
      }
      if (error) return error;
      return sync_path(to, true);
    }
    default:
      // Devices, pipes and sockets cannot be carried over by copying.
      return errno_code(EOPNOTSUPP);
  }
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

fs::path hidden_sibling(const fs::path& path, std::string_view suffix) {
  return path.parent_path() / ("." + path.filename().string() + std::string(suffix));
}

}  // namespace

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return errno_code(error);
  // A file system without RENAME_NOREPLACE: check, then rename.
  std::error_code status_error;
  if (fs::exists(fs::symlink_status(to, status_error))) return errno_code(EEXIST);
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return errno_code(errno);
}

Status copy_then_remove(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(from, error))) {
    return fail(os_error_text(error ? error : errno_code(ENOENT)));
  }
  if (fs::exists(fs::symlink_status(to, error))) return fail(os_error_text(EEXIST));

  // The copy grows under a temporary name beside the target, so a crash or a full disk never
  // leaves a partial copy at the target itself; a leftover from an earlier attempt is ours.
  const fs::path partial = hidden_sibling(to, ".tarvoni-partial");
  remove_quietly(partial);
  if (auto copy_error = copy_entry(from, partial)) {
    remove_quietly(partial);
    return fail(os_error_text(copy_error));
  }
  if (auto place_error = rename_no_replace(partial, to)) {
    remove_quietly(partial);
    return fail(os_error_text(place_error));
  }
  sync_path(to.parent_path(), true);

  // The original leaves in one step (a rename in its own folder), so it is either whole at its
  // old place or gone from it; only then is it deleted.
  const fs::path leaving = hidden_sibling(from, ".tarvoni-moved");
  remove_quietly(leaving);
  if (auto leave_error = rename_no_replace(from, leaving)) {
    // The copy is ours and nothing refers to it yet: take it back so the move did not happen.
    remove_quietly(to);
    return fail(os_error_text(leave_error));
  }
  sync_path(from.parent_path(), true);
  remove_quietly(leaving);
  return {};
}

Status move_path(const fs::path& from, const fs::path& to, const RenameFunction& rename) {
  const std::error_code error = rename(from, to);
  if (!error) return {};
  if (error == std::errc::cross_device_link) return copy_then_remove(from, to);
  return fail(os_error_text(error));
}

}  // namespace tarvoni::app
