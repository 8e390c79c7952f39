#pragma once
// Export and import of the interface's settings as JSON files that the user picks.
#include <cstddef>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

// Both the file read and the text written are limited to this many bytes.
inline constexpr std::size_t kConfigurationFileMaxBytes = 2'000'000;

// Succeeds when the last path component's extension is "json" in any case. The extension follows
// the component's last dot, unless that dot is its first character (".json" has none).
Status require_json_extension(std::string_view path);

// One JSON value of any kind, read from a ".json" file of at most 2,000,000 bytes.
Result<Json> read_configuration_file(std::string_view path);

// Writes the value pretty (two-space indentation, sorted keys, no final line break), creating
// missing parent folders. The file is replaced whole, so a failed write keeps the old content.
Status write_configuration_file(std::string_view path, const Json& value);

}  // namespace tarvoni::app
