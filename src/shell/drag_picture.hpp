#pragma once
// The picture a page hands for a drag's icon. It is named by the page, so it is treated like any
// file someone else named: its header is read first and a picture over kMaxDragPictureSide a side,
// or one whose format is not known here, is never decoded (a small file can state a picture of
// gigabytes); the rest is decoded and scaled off the main thread into plain pixel bytes, from
// which the main thread makes the icon. No GTK object is made here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::shell {

inline constexpr int kMaxDragPictureSide = 4096;
// The icon is shown at most this many pixels a side.
inline constexpr int kDragIconSide = 96;

inline constexpr std::string_view kDragPictureUnknown = "the drag picture is not a PNG, JPEG, GIF, BMP or WebP picture";
inline constexpr std::string_view kDragPictureTooLarge = "the drag picture is larger than 4096 pixels a side";
inline constexpr std::string_view kDragPictureUnreadable = "the drag picture cannot be decoded";

struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size the header of a PNG, JPEG, GIF, BMP or WebP picture states; nothing for other bytes or
// a header cut short.
std::optional<PictureSize> picture_header_size(std::string_view bytes);

// 8-bit RGB or RGBA pixels, `stride` bytes a row: what a GdkPixbuf is made from.
struct DragIconPixels {
  int width = 0;
  int height = 0;
  int stride = 0;
  bool has_alpha = false;
  std::string pixels;
};

// The picture scaled to fit kDragIconSide by kDragIconSide (never enlarged), or one of the three
// refusals above. Safe on any thread.
Result<DragIconPixels> decode_drag_icon(std::string_view bytes);

}  // namespace tarvoni::shell
