#pragma once
// The local-file address of a path is the local-file origin, "/" and the whole path encoded as
// one URI component; this reads the path back out of such an address.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvoni::shell {

std::string local_file_address(const std::filesystem::path& path);

// The absolute path named by a local-file address (query and fragment ignored), or nothing when
// the address is not one.
std::optional<std::filesystem::path> local_file_path_from_uri(std::string_view uri);

// The absolute path named by the encoded part of a local-file address (what follows the origin
// and "/"; query and fragment ignored), or nothing when it names none.
std::optional<std::filesystem::path> local_file_path_from_component(std::string_view encoded);

}  // namespace tarvoni::shell
