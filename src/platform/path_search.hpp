#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvoni::platform {

// The first executable regular file called `name` in the folders of $PATH (or of `path_value`).
std::optional<std::filesystem::path> find_in_path(std::string_view name);
std::optional<std::filesystem::path> find_in_path(std::string_view name, std::string_view path_value);

}  // namespace tarvoni::platform
