#pragma once
// A JSON text handed to the worker in a file rather than on its command line: written byte for
// byte to "<fresh UUID>.json" in its request folder and removed when the owner is dropped,
// however the call ends.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::results {

class RequestFile {
 public:
  static Result<RequestFile> write(const std::filesystem::path& folder, std::string_view text);
  RequestFile(RequestFile&& other) noexcept;
  RequestFile& operator=(RequestFile&&) = delete;
  ~RequestFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit RequestFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tarvoni::results
