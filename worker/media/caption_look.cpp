#include "worker/media/caption_look.hpp"

namespace tarvoni::worker {

const CaptionFont& caption_font(std::string_view family) {
  for (const auto& font : kCaptionFonts)
    if (font.family == family) return font;
  return kFallbackCaptionFont;
}

}  // namespace tarvoni::worker
