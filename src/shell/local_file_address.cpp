/*
 * Builds local-file addresses and reads them back, the whole path being encoded as a single
 * component.
 */
#include "shell/local_file_address.hpp"

#include "core/url.hpp"
#include "shell/schemes.hpp"

namespace tarvoni::shell {

bool is_page_scheme_uri(std::string_view uri) {
  // The origin must end here, or a longer host that merely starts with it would match.
  return uri.starts_with(kPageOrigin) && (uri.size() == kPageOrigin.size() || uri[kPageOrigin.size()] == '/');
}

std::string local_file_address(const std::filesystem::path& path) {
  return std::string(kLocalFileOrigin) + "/" + percent_encode(path.string());
}

std::optional<std::filesystem::path> local_file_path_from_uri(std::string_view uri) {
  std::string prefix = std::string(kLocalFileOrigin) + "/";
  if (!uri.starts_with(prefix)) return std::nullopt;
  return local_file_path_from_component(uri.substr(prefix.size()));
}

std::optional<std::filesystem::path> local_file_path_from_component(std::string_view encoded) {
  // Cut before decoding, so an encoded ? or # in a file name (%3F, %23) stays in the path.
  std::string_view rest = encoded.substr(0, encoded.find_first_of("?#"));
  std::string decoded = percent_decode(rest);
  // A NUL would end the path early in C calls.
  if (decoded.empty() || decoded.front() != '/' || decoded.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(decoded);
}

}  // namespace tarvoni::shell
