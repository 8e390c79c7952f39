/*
 * Ties short-lived request files to the objects that own them. RequestFile::write creates the
 * folder and the file, and the object it returns must be kept until the worker has read the file,
 * because its destructor deletes it. remove_stale_request_files covers files whose destructor did
 * not run.
 */
#include "results/request_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/folders.hpp"
#include "core/os_error.hpp"
#include "core/random.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

// Writes all of `text` to the open descriptor; false with errno set on failure.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than offered, so the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void remove_stale_request_files(const fs::path& cache) {
  for (std::string_view name : kRequestFolderNames) {
    std::error_code error;
    // A request folder that does not exist sets error, which skips the loop for that name.
    for (fs::directory_iterator it(cache / name, error), end; !error && it != end; it.increment(error)) {
      std::error_code ignored;
      // is_directory follows links, so the second test is what lets a link to a folder be removed;
      // its target stays.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) continue;
      fs::remove(it->path(), ignored);
    }
  }
}

Result<RequestFile> RequestFile::write(const fs::path& folder, std::string_view text) {
  TRY_STATUS(app::create_dir_all(folder));
  // The owner exists before the file does, so a failed write or close below deletes the partial
  // file on return.
  RequestFile file(folder / (new_uuid_v4() + ".json"));
  // The cues and corrections of the user's videos: readable by the user alone.
  const int fd = ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    file.path_.clear();  // not ours to remove
    return fail(last_os_error_text());
  }
  const bool written = write_all(fd, text);
  // close may change errno, so the write's own error is kept and wins if both fail.
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = write_error;
    return fail(last_os_error_text());
  }
  return file;
}

// The source is left with an empty path, so its destructor does not delete the file the new owner
// holds.
RequestFile::RequestFile(RequestFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

RequestFile::~RequestFile() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
}

}  // namespace tarvoni::results
