#pragma once
// Whether one path lies inside another, compared component by component on paths the caller has
// already made canonical (so "/a/bc" is not inside "/a/b", and "/a/b/" is the folder "/a/b").
#include <filesystem>

namespace tarvoni {

// True when `inner` is `outer` itself or lies below it.
bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace tarvoni
