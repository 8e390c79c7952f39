#pragma once
// The channel name drawn on a clip: at the top, on the side away from a logo in a top corner, in
// the captions' bold face. A name too wide for the room beside the logo wraps onto two lines at the
// space nearest its middle, and is drawn smaller when even that does not fit, so the whole name
// always shows. The name reaches ffmpeg in a text file of its own and drawtext's expansions are
// off, so nothing the user typed is read as filter syntax or as a "%{...}" expansion.
#include <string>
#include <string_view>

namespace tarvoni::worker {

struct ChannelNameLook {
  std::string text;         // the lines as drawn, joined by '\n'
  std::string font_file;    // empty: fontconfig's default face
  double pixels = 0;        // the font size
  bool right_side = false;  // true when the logo takes the top left corner
};

// The name as drawn: trimmed, with line breaks, tabs and other control characters as spaces.
// Empty: nothing is drawn.
std::string channel_name_text(std::string_view name);

// The look of `name` (channel_name_text) on a picture of width x height, in the bold caption face
// of `fonts_dir` when it holds one.
ChannelNameLook channel_name_look(const std::string& name, const std::string& fonts_dir, int width, int height,
                                  std::string_view logo_position);

// The drawtext filter of the look, escaped for a filter graph; `text_file` holds `look.text`.
std::string channel_name_filter(const ChannelNameLook& look, const std::string& text_file);

}  // namespace tarvoni::worker
