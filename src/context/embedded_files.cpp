/*
 * Finds interface files in the embedded table and unpacks them from Brotli on each request,
 * keeping nothing unpacked between calls. Both public functions look an entry up first and
 * decompress only the one found: read_embedded takes the exact path, while serve_embedded works
 * through a list of fallbacks.
 */
#include "context/embedded_files.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace tarvoni::context {

namespace {

const EmbeddedFile* find_file(const EmbeddedAssets& assets, std::string_view path) {
  auto it = std::lower_bound(assets.files.begin(), assets.files.end(), path,
                             [](const EmbeddedFile& file, std::string_view key) { return file.path < key; });
  if (it != assets.files.end() && it->path == path) return &*it;
  // The table is sorted when generated; a hand-made one (tests) may not be.
  for (const auto& file : assets.files)
    if (file.path == path) return &file;
  return nullptr;
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t size = out.size();
  if (file.size == 0) {
    // An empty file is still a valid stream; nothing to write into.
    std::uint8_t scratch = 0;
    size = 0;
    if (BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &size, &scratch) !=
        BROTLI_DECODER_RESULT_SUCCESS)
      return std::nullopt;
    return std::string();
  }
  // size goes in as the room available and comes back as the bytes written. A stream longer than
  // file.size does not succeed; a shorter one does, with a smaller size, so the second test is
  // what catches it.
  if (BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.size)
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> read_embedded(const EmbeddedAssets& assets, std::string_view path) {
  const EmbeddedFile* file = find_file(assets, path);
  if (!file) return std::nullopt;
  return decompress(*file);
}

std::optional<ServedFile> serve_embedded(const EmbeddedAssets& assets, std::string_view requested) {
  std::string path(requested);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  std::string folder = path;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // "about/" gives "/about/", "/about/.html", "/about/index.html" and "/index.html"; folder has
  // lost its trailing slashes so that the third has no double one.
  const std::string candidates[] = {path, path + ".html", folder + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    const EmbeddedFile* file = find_file(assets, candidate);
    if (!file) continue;
    auto bytes = decompress(*file);
    // A corrupt entry ends the search rather than letting a later candidate answer in its place.
    if (!bytes) return std::nullopt;
    return ServedFile{candidate, std::string(file->content_type), std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace tarvoni::context
