/*
 * Checks the two steps that turn picture bytes into a drag icon. picture_header_size reads width
 * and height from the first bytes alone, and decode_drag_icon gives scaled pixels or one of three
 * refusal texts. Real pictures come from gdk-pixbuf's savers, while headers that are rare, huge or
 * cut short are put together byte by byte with the helpers below. This lets a 16000 by 16000 case
 * run without that many pixels in memory.
 */
#include "shell/drag_picture.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

namespace tarvoni::shell {
namespace {

// A picture of one colour made by gdk-pixbuf's own saver ("png", "jpeg", "bmp").
std::string saved_picture(const char* format, int width, int height, guint32 rgba) {
  // The picture has an alpha channel, and the fill colour is read as 0xRRGGBBAA: 0xFF000080 is red
  // at alpha 128.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(picture, rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(picture, &buffer, &size, format, nullptr, nullptr)) << format;
  // The size is passed because picture data holds zero bytes. The copy must come before g_free, as
  // the saver's buffer belongs to the caller.
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(picture);
  return bytes;
}

// PNG stores numbers with the highest byte first: 16000 is 0x3E80 and becomes 00 00 3E 80. The
// little helpers write the reverse order for GIF, BMP and WebP.
std::string big32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string little16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string little32(std::uint32_t v) { return little16(v) + little16(v >> 16); }
std::string little24(std::uint32_t v) { return little16(v) + std::string(1, static_cast<char>(v >> 16)); }

// A PNG signature and IHDR stating the size, and nothing after: what a 775 KB picture of
// 16000 by 16000 pixels starts with.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  // The lengths 8 and 5 are given outright; without the 5, the text would end at the first zero
  // byte of the IHDR fields. The 13 counts two 4-byte sizes and those 5 bytes. The checksum is
  // left zero, so these cases also show that the size is read without checking it.
  return std::string("\x89PNG\r\n\x1a\n", 8) + big32(13) + "IHDR" + big32(width) + big32(height) +
         std::string("\x08\x06\x00\x00\x00", 5) + big32(0);
}

TEST(DragPicture, HeaderSizes) {
  const std::string riff = "RIFF" + little32(100) + "WEBP";
  // The formats state sizes differently. JPEG puts height first, so 01 02 03 04 means 772 wide and
  // 258 high. A BMP height of 0xFFFFFFC0 is -64, meaning rows from the top, and reads as 64.
  // Extended WebP stores each side less one, 4999 for 5000; lossless WebP does too, in 14 bits
  // each, so 16 and 32 give 17 by 33.
  const struct {
    std::string name;
    std::string bytes;
    PictureSize size;
  } cases[] = {
      {"png", saved_picture("png", 200, 100, 0xFF0000FF), {200, 100}},
      {"jpeg", saved_picture("jpeg", 120, 330, 0xFF0000FF), {120, 330}},
      {"bmp", saved_picture("bmp", 31, 7, 0xFF0000FF), {31, 7}},
      {"png header only", png_header(16000, 16000), {16000, 16000}},
      // A JPEG with an application segment and a progressive frame header (SOF2), fill bytes between.
      {"jpeg, progressive",
       std::string("\xFF\xD8\xFF\xE0\x00\x04xy\xFF\xFF\xC2\x00\x11\x08\x01\x02\x03\x04", 18) + std::string(12, '\0'),
       {0x0304, 0x0102}},
      {"gif", "GIF89a" + little16(300) + little16(20) + std::string(4, '\0'), {300, 20}},
      {"bmp, rows top-down",
       "BM" + std::string(12, '\0') + little32(40) + little32(64) + little32(0xFFFFFFC0) + std::string(8, '\0'),
       {64, 64}},
      {"bmp, OS/2 header",
       "BM" + std::string(12, '\0') + little32(12) + little16(9) + little16(5) + std::string(8, '\0'),
       {9, 5}},
      {"webp, extended",
       riff + "VP8X" + little32(10) + std::string(4, '\0') + little24(4999) + little24(9) + std::string(4, '\0'),
       {5000, 10}},
      {"webp, lossless",
       riff + "VP8L" + little32(10) + "\x2F" + little32(16 | (32 << 14)) + std::string(6, '\0'),
       {17, 33}},
      {"webp, lossy",
       riff + "VP8 " + little32(10) + std::string(3, '\0') + "\x9D\x01\x2A" + little16(640) + little16(480) +
           std::string(4, '\0'),
       {640, 480}},
  };
  for (const auto& c : cases) {
    auto size = picture_header_size(c.bytes);
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, c.size.width) << c.name;
    EXPECT_EQ(size->height, c.size.height) << c.name;
  }
  // None of these states a size: the PNG is cut at 20 bytes, right after its width, the JPEG
  // reaches its scan with no frame header before it, and the GIF ends after its signature.
  for (const std::string& other : {std::string(), std::string("<svg width='100000' height='100000'/>"),
                                   png_header(1, 1).substr(0, 20), std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),
                                   std::string("GIF87a", 6), "RIFF" + little32(4) + "WAVE" + std::string(20, '\0')}) {
    EXPECT_FALSE(picture_header_size(other)) << other;
  }
}

// Only the icon's size is ever decoded: a larger picture comes scaled to fit 96 by 96 keeping its
// shape, a smaller one as it is.
TEST(DragPicture, PicturesAreDecodedToTheIconSize) {
  // The longer side sets the scale: 200 by 100 shrinks by 96/200 to 96 by 48. In the last case the
  // short side would scale to less than a pixel and is kept at 1.
  const struct {
    const char* format;
    int width, height;
    int icon_width, icon_height;
  } cases[] = {
      {"png", 200, 100, 96, 48},
      {"jpeg", 300, 600, 48, 96},
      {"bmp", 40, 30, 40, 30},
      {"png", kMaxDragPictureSide, 8, 96, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    auto icon = decode_drag_icon(saved_picture(c.format, c.width, c.height, 0xFF000080));
    ASSERT_TRUE(icon) << icon.error();
    EXPECT_EQ(icon->width, c.icon_width);
    EXPECT_EQ(icon->height, c.icon_height);
    const int channels = icon->has_alpha ? 4 : 3;
    ASSERT_GE(icon->stride, icon->width * channels);
    // The last row carries no padding, so the buffer is shorter than stride × height whenever rows
    // are padded. This check and the stride check must hold before the middle pixel is read
    // through a raw pointer.
    ASSERT_EQ(icon->pixels.size(),
              static_cast<std::size_t>(icon->stride * (icon->height - 1) + icon->width * channels));
    // The middle pixel is the picture's red.
    const auto* middle = reinterpret_cast<const unsigned char*>(icon->pixels.data()) +
                         icon->stride * (icon->height / 2) + channels * (icon->width / 2);
    // The bytes are read as unsigned because 255 in a signed char is -1. The margins leave room
    // for JPEG, which does not keep colours exactly.
    EXPECT_GT(middle[0], 240);
    EXPECT_LT(middle[1], 16);
    EXPECT_LT(middle[2], 16);
  }
}

TEST(DragPicture, Refusals) {
  // The header's size is judged before any decoding: the 16000 by 16000 header has no picture
  // behind it, yet is refused as too large. At exactly kMaxDragPictureSide the size passes, and
  // the missing picture is what fails. A known format with zero sides is unreadable, not unknown.
  const struct {
    std::string name;
    std::string bytes;
    std::string_view refusal;
  } cases[] = {
      {"16000 by 16000", png_header(16000, 16000), kDragPictureTooLarge},
      {"one pixel too wide", png_header(kMaxDragPictureSide + 1, 1), kDragPictureTooLarge},
      {"one pixel too tall", "GIF89a" + little16(1) + little16(kMaxDragPictureSide + 1) + std::string(4, '\0'),
       kDragPictureTooLarge},
      {"a header of the largest size and no picture", png_header(kMaxDragPictureSide, kMaxDragPictureSide),
       kDragPictureUnreadable},
      {"no pixels", png_header(0, 0), kDragPictureUnreadable},
      {"svg", "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'/>", kDragPictureUnknown},
      {"text", "not a picture", kDragPictureUnknown},
  };
  for (const auto& c : cases) {
    auto icon = decode_drag_icon(c.bytes);
    ASSERT_FALSE(icon) << c.name;
    EXPECT_EQ(icon.error(), std::string(c.refusal)) << c.name;
  }
}

}  // namespace
}  // namespace tarvoni::shell
