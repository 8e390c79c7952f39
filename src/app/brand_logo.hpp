#pragma once
// The channel logo printed on clips has one place: the copy the logo import makes of a picture the
// user picked, <app data>/cache/brand-logo.<lowered extension>. A clip job's "brand_logo" option
// may name only that copy; the host refuses any other before a worker starts and the worker
// refuses it again, since a logo burned into a clip is a picture the page can read back.
#include <array>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::app {

inline constexpr std::array<std::string_view, 5> kBrandLogoExtensions = {"png", "jpg", "jpeg", "webp", "bmp"};

inline constexpr std::string_view kBrandLogoNotStored = "The brand logo must be the logo chosen in the settings.";

// <app data>/cache/brand-logo.<lowered extension>, not created.
Result<std::filesystem::path> stored_brand_logo_path(std::string_view lowered_extension);

// Nothing for no logo (an empty text) or for the stored copy named as the import answered it;
// kBrandLogoNotStored for any other path, another spelling of it, or a link or a folder in its
// place. A stored copy that is missing passes (the job goes on without a logo and says so).
Status check_brand_logo(std::string_view logo);

}  // namespace tarvoni::app
