#pragma once
// A JSON text handed to the worker in a file rather than on its command line: written byte for
// byte to "<fresh UUID>.json" in its request folder, readable by the user alone (0600), and
// removed when the owner is dropped, however the call ends. What a killed run left behind goes at
// the next start.
#include <array>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::results {

// The request folders, each directly inside the application's cache folder.
inline constexpr std::string_view kRenderRequestsFolder = "render-requests";
inline constexpr std::string_view kTranslationRequestsFolder = "translation-requests";
inline constexpr std::string_view kFramingRequestsFolder = "framing-requests";
inline constexpr std::array kRequestFolderNames = {kRenderRequestsFolder, kTranslationRequestsFolder,
                                                   kFramingRequestsFolder};

// Removes what a killed run left in the request folders of `cache` (the application's cache
// folder): every file and link directly inside them; folders, and everything else, stay.
// Only for the start, before any request is written. Never fails.
void remove_stale_request_files(const std::filesystem::path& cache);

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
