#pragma once
// A file opened for reading only, for work that must read the same bytes it checked (a clip that
// is hashed and then uploaded). Opening refuses a file that another process holds open for
// writing (a renderer still writing it), found with a read lease taken and dropped at once; where
// the file system cannot tell, the file is opened.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace tarvoni::platform {

class SharedReadFile {
 public:
  enum class OpenError { Unreadable, BeingWritten };

  SharedReadFile() = default;
  SharedReadFile(SharedReadFile&& other) noexcept;
  SharedReadFile& operator=(SharedReadFile&& other) noexcept;
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;
  ~SharedReadFile();

  static std::expected<SharedReadFile, OpenError> open(const std::filesystem::path& file);

  struct Facts {
    bool regular = false;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
  };
  // The open file's own metadata (not the path's: a file renamed over it changes nothing here).
  Result<Facts> facts() const;
  // Bytes read from the current position (0 at the end), or the system's error text.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // Fills `size` bytes from `offset`; fewer when the file ends first (the count says how many).
  Result<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t size) const;
  Status rewind();
  bool is_open() const { return fd_ >= 0; }

 private:
  explicit SharedReadFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tarvoni::platform
