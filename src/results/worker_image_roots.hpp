#pragma once
// The folders whose pictures and videos the worker may read on the page's word (an overlay image,
// an intro's still frame): a JSON list the host hands over in ZEDODAVIVIR_IMAGE_ROOTS. The worker
// reads a named file only when its real path lies inside one of them.
#include <string_view>

#include "core/json.hpp"
#include "platform/process.hpp"

namespace tarvoni::results {

inline constexpr std::string_view kImageRootsVariable = "ZEDODAVIVIR_IMAGE_ROOTS";

// The default output root and every approved output folder; with `with_cache`, the program's
// cache too (where the editor keeps the pictures it made).
Json worker_image_roots(bool with_cache);

// Sets the list on the worker's command.
void set_worker_image_roots(platform::ProcessOptions& command, bool with_cache);

}  // namespace tarvoni::results
