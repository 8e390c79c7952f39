#pragma once
// What the editor's renders take from outside the clip record: long request texts given inline or
// in a request file, the fonts folder of burned-in text, the images the host lets them read, and
// the intro as a caption.
#include <optional>
#include <string>

#include "core/json.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

// The text after `flag`, or the content of the request file of its "-file" flag (the host sends
// long values that way).
std::optional<std::string> data_argument(const EditArguments& args, const std::string& flag);
// The same parsed as JSON; nothing when absent or not JSON.
std::optional<Json> json_argument(const EditArguments& args, const std::string& flag);
// An overlay image (or an intro's still frame) is read only from the folders the host names in
// ZEDODAVIVIR_IMAGE_ROOTS (a JSON list: the approved output folders and, for overlays, the
// program's caches), a regular file whose real path lies inside one of them. Without the list,
// no image.
bool image_allowed(const std::string& image);
// The intro as a caption over the clip's first seconds.
std::optional<Cue> intro_cue(const std::optional<Json>& intro, double length);

}  // namespace tarvoni::worker
