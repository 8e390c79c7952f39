#pragma once
// Pointing a result at a replacement source video when its first source has gone. Only a
// result's own metadata.json, inside an approved output folder, is ever rewritten: the path
// comes from the page, and any other JSON file of the user must stay as it is.
#include <string_view>

#include "app/approved_folders.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

// Sets "source_cache" and "source_original" to the canonical source path and "source_temporary"
// to false, and writes the file (two-space indentation, members sorted) through a temporary file
// "metadata.json.relink.tmp" that replaces it. A failure leaves the metadata file as it was.
Status relink_clip_source(const app::ApprovedFolders& approved, std::string_view metadata_path,
                          std::string_view source_path);

}  // namespace tarvoni::results
