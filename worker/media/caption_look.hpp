#pragma once
// The numbers of the editor's caption renderer that a burned-in caption repeats, so a render looks
// like the output preview: the caption fonts with the metrics libass needs to draw them at the
// renderer's size, where the caption sits, its backdrop box and its colours. The page keeps the
// same values in web/editor/tools/subtitle (cues.ts, captionRenderer.ts); a test compares them.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvoni::worker {

struct CaptionFont {
  std::string_view family;
  // (usWinAscent + usWinDescent) / unitsPerEm: libass sizes a face by this height, the canvas by
  // its em, so a canvas size k is drawn by libass at k x win_height.
  double win_height;
  // The mean advance of lower-case text in ems, to tell when a row needs squeezing.
  double mean_advance;
};

// The embedded caption fonts of the page, in its order.
inline constexpr std::array<CaptionFont, 10> kCaptionFonts = {{
    {"Montserrat", 1.562, 0.56},
    {"Poppins", 1.762, 0.518},
    {"Inter", 1.430, 0.50},
    {"Plus Jakarta Sans", 1.652, 0.50},
    {"Bebas Neue", 1.300, 0.344},
    {"Anton", 1.733, 0.409},
    {"Oswald", 1.702, 0.39},
    {"Archivo Black", 1.347, 0.559},
    {"Roboto", 1.200, 0.47},
    {"Lilita One", 1.143, 0.426},
}};
inline constexpr std::string_view kDefaultCaptionFont = "Montserrat";
// A face that is not one of the caption fonts: libass falls back to DejaVu Sans's metrics.
inline constexpr CaptionFont kFallbackCaptionFont{"", 1.164, 0.55};

// The caption font of a family name (case as given), else the fallback metrics.
const CaptionFont& caption_font(std::string_view family);

// The shipped caption family a job's font option names (case aside), else kDefaultCaptionFont:
// a face the program does not ship (older settings' "Arial", a name typed by hand) would burn in
// libass's fallback face while the editor draws the default one.
std::string_view shipped_caption_family(std::string_view family);

// The advance widths of the caption fonts in a fonts folder, written by the build beside them.
inline constexpr std::string_view kCaptionMetricsFile = "caption-metrics.json";

// How wide `text` is drawn in `family` at `pixels`, by the advance widths of the family's face in
// the fonts folder nearest to `weight` (the face libass picks); a character the face lacks counts
// as the face's mean advance. Nothing when the folder's metrics hold no face of the family.
std::optional<double> drawn_width(const std::string& fonts_dir, std::string_view family, int weight,
                                  std::string_view text, double pixels);

// Vertical centre of the caption, as a fraction of the height. The bottom place keeps the caption
// in the lower third and clear of the lowest fifth, where short-video apps draw their own text
// and buttons.
inline constexpr double kCaptionTop = 0.14;
inline constexpr double kCaptionMiddle = 0.5;
inline constexpr double kCaptionBottom = 0.72;
inline constexpr double kCaptionLowest = 0.08;  // a dragged position is clamped to [lowest, highest]
inline constexpr double kCaptionHighest = 0.92;

inline constexpr double kCaptionSize = 66;  // px at an output 1080 px wide
inline constexpr double kCaptionMinimumPixels = 12;
inline constexpr double kLineHeight = 1.35;  // x the font size
inline constexpr double kBoxPadding = 0.7;   // x the font size, added to the lines' height
inline constexpr double kBoxLeft = 0.06;     // of the width
inline constexpr double kBoxWidth = 0.88;    // of the width
inline constexpr double kBoxOpacity = 0.72;  // black
inline constexpr double kRowWidth = 0.82;    // a wider row is squeezed to this share of the width
inline constexpr double kWordGap = 0.22;     // x the font size, at least kWordGapPixels
inline constexpr double kWordGapPixels = 4;
inline constexpr std::string_view kOutlineColour = "#101010";
inline constexpr std::string_view kHighlightColour = "#D9FF57";
inline constexpr std::string_view kCaptionColour = "#FFFFFF";
inline constexpr double kCaptionOutline = 5;

}  // namespace tarvoni::worker
