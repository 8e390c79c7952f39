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

inline constexpr std::string_view kConfigurationPlaceRefused =
    "File konfigurasi harus dipilih lewat dialog file, atau berada di folder data atau folder hasil Tarvoni.";

// Where a page may have the configuration commands read or write: a file the user picked in a
// file dialog, or one inside the data folder or an approved output folder (the last component's
// links followed by neither command); never the data folder's list of approved folders, whatever
// else allows the place. kConfigurationPlaceRefused otherwise.
Status check_configuration_place(std::string_view path);

// One JSON value of any kind, read from a ".json" file of at most 2,000,000 bytes. A link is not
// followed, and only a regular file is read (a FIFO never holds the caller up).
Result<Json> read_configuration_file(std::string_view path);

inline constexpr std::string_view kConfigurationInResultRefused =
    "File konfigurasi tidak boleh bernama metadata.json atau disimpan di dalam folder hasil klip.";

// A configuration file is never a result's record: refused (kConfigurationInResultRefused) when
// it is named "metadata.json" in any case, or when it would lie in a result folder: its folder,
// or a folder above it up to the approved output folder or the data folder that holds it, holds a
// metadata.json. (Outside those roots only its own folder is looked at.)
Status check_configuration_outside_results(std::string_view path);

// Writes the value pretty (two-space indentation, sorted keys, no final line break), creating
// missing parent folders. The file is replaced whole, so a failed write keeps the old content;
// a link in the file's place is refused, not written through; a place inside a result is refused
// first (check_configuration_outside_results).
Status write_configuration_file(std::string_view path, const Json& value);

}  // namespace tarvoni::app
