/*
 * Rewrites a result's metadata.json so that it names another source video. The checks of the
 * metadata path, the source file and the JSON come before the single write at the end, so a
 * refusal changes nothing on disk.
 */
#include "results/clip_source_relink.hpp"

#include <system_error>

#include "app/config_files.hpp"
#include "core/json.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "results/canonical_path.hpp"
#include "results/clip_metadata_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

Status relink_clip_source(const app::ApprovedFolders& approved, std::string_view metadata_path,
                          std::string_view source_path) {
  TRY_STATUS(app::require_json_extension(metadata_path));
  const fs::path metadata_file = TRY(resolve_approved_metadata_path(approved, metadata_path));

  const fs::path source(std::string{source_path});
  std::error_code kind_error;
  // The error_code overload answers false instead of throwing when the path can't be queried, so
  // such a path and a folder get the same refusal as a missing file.
  if (source.empty() || !fs::is_regular_file(source, kind_error)) return fail("File source pengganti tidak tersedia.");

  const std::string text = TRY(platform::read_regular_file(metadata_file, kMaxMetadataBytes));
  auto parsed = parse_json(text);
  if (!parsed) return fail("Metadata hasil bukan JSON valid.");
  if (!parsed->is_object()) return fail("Metadata hasil tidak valid.");

  auto canonical_source = canonical_path(source);
  if (!canonical_source) return fail(os_error_text(canonical_source.error()));
  // JSON text has to be UTF-8, which a native path need not be.
  const std::string source_text = utf8_lossy(canonical_source->native());

  Json metadata = std::move(*parsed);
  metadata["source_cache"] = source_text;
  metadata["source_original"] = source_text;
  metadata["source_temporary"] = false;

  return platform::write_file_atomic(metadata_file, to_pretty_json(metadata), "relink.tmp");
}

}  // namespace tarvoni::results
