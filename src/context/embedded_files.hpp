#pragma once
// The web interface compiled into the program: one Brotli stream per file, keyed by its absolute
// path ("/index.html", "/assets/..."), with the content type it is served with. No interface file
// is read from disk at run time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvoni::context {

struct EmbeddedFile {
  std::string_view path;          // begins with "/"
  std::string_view content_type;  // e.g. "text/html", "text/javascript"
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;  // bytes once decompressed
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;  // sorted by path
  // "'sha256-<Base64>'" of the shared chunk, the main script and the splash script, in this order.
  std::array<std::string_view, 3> script_digests;
};

// The table built from the interface build (generated at build time).
const EmbeddedAssets& embedded_interface();

struct ServedFile {
  std::string path;  // the table path that answered
  std::string content_type;
  std::string bytes;
};

// The entry for a path: the path itself, then path + ".html", then path + "/index.html", then
// "/index.html". Nothing only when even "/index.html" is missing (or a stream is corrupt).
std::optional<ServedFile> serve_embedded(const EmbeddedAssets& assets, std::string_view path);

// The exact entry, decompressed; nothing when the path is not in the table.
std::optional<std::string> read_embedded(const EmbeddedAssets& assets, std::string_view path);

}  // namespace tarvoni::context
