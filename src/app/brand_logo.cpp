/*
 * Accepts a logo path only when it equals, character for character, one of the cache paths built
 * from the known extensions, and then checks what lies on disk there.
 */
#include "app/brand_logo.hpp"

#include <string>
#include <system_error>

#include "app/folders.hpp"

namespace tarvoni::app {

namespace fs = std::filesystem;

Result<fs::path> stored_brand_logo_path(std::string_view lowered_extension) {
  return TRY(cache_dir()) / ("brand-logo." + std::string(lowered_extension));
}

Status check_brand_logo(std::string_view logo) {
  if (logo.empty()) return {};
  const fs::path named{std::string(logo)};
  for (std::string_view extension : kBrandLogoExtensions) {
    auto stored = stored_brand_logo_path(extension);
    // Native strings are compared, so "cache/../cache/brand-logo.png" differs from the stored
    // spelling; an unresolved cache folder matches nothing.
    if (!stored || named.native() != stored->native()) continue;
    // The import puts a regular file there; anything else was put there by someone else.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(named, error);
    if (status.type() == fs::file_type::not_found || fs::is_regular_file(status)) return {};
    break;
  }
  return fail(ErrorCode::invalid_input, std::string(kBrandLogoNotStored));
}

}  // namespace tarvoni::app
