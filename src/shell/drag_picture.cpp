/*
 * Decodes a picture's bytes into pixels for the drag icon, reading the size from the header before
 * the loader sees any of them. The header reader that recognises the bytes also fixes the loader's
 * format. A size out of range is refused before decoding; on_size_prepared then checks the
 * loader's own figure and asks for the scaling down. The pixels are copied out before the loader
 * is released.
 */
#include "shell/drag_picture.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace tarvoni::shell {

namespace {

struct Sniffed {
  const char* format;  // the gdk-pixbuf loader's name
  PictureSize size;
};

// The cast keeps bytes from 0x80 up from turning negative where char is signed. Nothing here
// checks the range, so a caller must have compared the size first.
std::uint32_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }
std::uint32_t big16(std::string_view b, std::size_t at) { return byte_at(b, at) << 8 | byte_at(b, at + 1); }
std::uint32_t big32(std::string_view b, std::size_t at) { return big16(b, at) << 16 | big16(b, at + 2); }
std::uint32_t little16(std::string_view b, std::size_t at) { return byte_at(b, at) | byte_at(b, at + 1) << 8; }
std::uint32_t little24(std::string_view b, std::size_t at) { return little16(b, at) | byte_at(b, at + 2) << 16; }
std::uint32_t little32(std::string_view b, std::size_t at) { return little16(b, at) | little16(b, at + 2) << 16; }

std::optional<PictureSize> png_size(std::string_view b) {
  // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then width and height of 4 each.
  if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || b.substr(12, 4) != "IHDR")
    return std::nullopt;
  return PictureSize{big32(b, 16), big32(b, 20)};
}

// The first frame header (SOFn) after the start of image, walking the segments by their lengths.
std::optional<PictureSize> jpeg_size(std::string_view b) {
  if (b.size() < 4 || byte_at(b, 0) != 0xFF || byte_at(b, 1) != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (byte_at(b, at) != 0xFF) return std::nullopt;
    const std::uint32_t marker = byte_at(b, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame header
    // The length counts its own two bytes but not the two of the marker: a segment at 2 with
    // length 16 is followed by the next marker at 2 + 2 + 16 = 20. Under 2 it could not even cover
    // itself.
    const std::uint32_t length = big16(b, at + 2);
    if (length < 2) return std::nullopt;
    // 0xC4, 0xC8 and 0xCC lie in the same range but start no frame header, so they are stepped
    // over like other segments.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      // Height comes before width here, after the marker, the length and one byte of sample
      // precision.
      return PictureSize{big16(b, at + 7), big16(b, at + 5)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PictureSize> gif_size(std::string_view b) {
  if (b.size() < 10 || (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a")) return std::nullopt;
  return PictureSize{little16(b, 6), little16(b, 8)};
}

std::optional<PictureSize> bmp_size(std::string_view b) {
  if (b.size() < 26 || b.substr(0, 2) != "BM") return std::nullopt;
  const std::uint32_t header = little32(b, 14);
  if (header == 12) return PictureSize{little16(b, 18), little16(b, 20)};
  // The height is negative for rows stored top-down.
  const auto width = static_cast<std::int32_t>(little32(b, 18));
  const auto height = static_cast<std::int32_t>(little32(b, 22));
  if (header < 40) return std::nullopt;
  // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart. A negative
  // width stays negative and is refused by decode_drag_icon.
  return PictureSize{width, height < 0 ? -static_cast<std::int64_t>(height) : height};
}

std::optional<PictureSize> webp_size(std::string_view b) {
  if (b.size() < 30 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WEBP") return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  // This chunk stores each side less one in 24 bits, so a stored 99 means 100.
  if (chunk == "VP8X") return PictureSize{little24(b, 24) + 1, little24(b, 27) + 1};
  if (chunk == "VP8L") {
    if (byte_at(b, 20) != 0x2F) return std::nullopt;
    const std::uint32_t bits = little32(b, 21);
    // Two 14-bit fields, also less one, packed from the lowest bit: width in bits 0 to 13, height
    // in bits 14 to 27.
    return PictureSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8 ") {
    if (byte_at(b, 23) != 0x9D || byte_at(b, 24) != 0x01 || byte_at(b, 25) != 0x2A) return std::nullopt;
    return PictureSize{little16(b, 26) & 0x3FFF, little16(b, 28) & 0x3FFF};
  }
  return std::nullopt;
}

std::optional<Sniffed> sniff(std::string_view bytes) {
  static constexpr std::pair<const char*, std::optional<PictureSize> (*)(std::string_view)> kReaders[] = {
      {"png", png_size}, {"jpeg", jpeg_size}, {"gif", gif_size}, {"bmp", bmp_size}, {"webp", webp_size},
  };
  // The signatures exclude one another, so the order does not decide the format. A known signature
  // with a header cut short also ends as no match.
  for (const auto& [format, read] : kReaders) {
    if (auto size = read(bytes)) return Sniffed{format, *size};
  }
  return std::nullopt;
}

bool within_limit(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxDragPictureSide && height <= kMaxDragPictureSide;
}

struct Preparation {
  bool refused = false;
};

// The loader states the size it is about to decode: a size over the limit here (a header the
// reading above took otherwise) drops the result; the rest is scaled down to the icon's size.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* preparation = static_cast<Preparation*>(data);
  if (!within_limit(width, height)) {
    preparation->refused = true;
    return;
  }
  if (width <= kDragIconSide && height <= kDragIconSide) return;
  // The smaller ratio makes both sides fit and keeps the proportions. If kDragIconSide were 100, a
  // 1000 by 1 picture would get scale 0.1 and a height rounding to 0, which max raises to 1.
  const double scale =
      std::min(static_cast<double>(kDragIconSide) / width, static_cast<double>(kDragIconSide) / height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                             std::max(1, static_cast<int>(std::lround(height * scale))));
}

}  // namespace

std::optional<PictureSize> picture_header_size(std::string_view bytes) {
  auto sniffed = sniff(bytes);
  if (!sniffed) return std::nullopt;
  return sniffed->size;
}

Result<DragIconPixels> decode_drag_icon(std::string_view bytes) {
  const auto sniffed = sniff(bytes);
  if (!sniffed) return fail(std::string(kDragPictureUnknown));
  // Checked before the limit, because within_limit also fails on zero or negative sides and would
  // have them reported as too large.
  if (sniffed->size.width <= 0 || sniffed->size.height <= 0) return fail(std::string(kDragPictureUnreadable));
  if (!within_limit(sniffed->size.width, sniffed->size.height)) return fail(std::string(kDragPictureTooLarge));

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(sniffed->format, nullptr);
  if (!loader) return fail(std::string(kDragPictureUnreadable));
  Preparation preparation;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &preparation);
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // Closed in any case: a loader dropped open complains.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);  // owned by the loader
  Result<DragIconPixels> answer = fail(std::string(kDragPictureUnreadable));
  if (preparation.refused) {
    answer = fail(std::string(kDragPictureTooLarge));
  } else if (written && closed && picture && gdk_pixbuf_get_bits_per_sample(picture) == 8 &&
             gdk_pixbuf_get_colorspace(picture) == GDK_COLORSPACE_RGB &&
             gdk_pixbuf_get_n_channels(picture) == (gdk_pixbuf_get_has_alpha(picture) ? 4 : 3)) {
    DragIconPixels icon;
    // Taken from the decoded picture and not from the header, since it may have been scaled down.
    icon.width = gdk_pixbuf_get_width(picture);
    icon.height = gdk_pixbuf_get_height(picture);
    icon.stride = gdk_pixbuf_get_rowstride(picture);
    icon.has_alpha = gdk_pixbuf_get_has_alpha(picture);
    // The last row may be shorter than the stride: a pixbuf made from these bytes needs only that.
    icon.pixels.assign(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(picture)),
                       gdk_pixbuf_get_byte_length(picture));
    answer = std::move(icon);
  }
  g_object_unref(loader);
  return answer;
}

}  // namespace tarvoni::shell
