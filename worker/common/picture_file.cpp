/*
 * Hands OpenCV's 8-bit pixels to the PNG and JPEG encoders in their blue-green-red order, without
 * a converted copy. PNG goes through libpng's one-call simplified interface; JPEG is fed row by
 * row to libjpeg, whose errors leave by a jump.
 */
#include "worker/common/picture_file.hpp"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace tarvoni::worker {

namespace {

// libjpeg reports an error by calling `error_exit`, which must not return: it jumps back to the
// write, which then gives up.
struct JpegErrors {
  // Must stay the first member: libjpeg hands back a pointer to it, which `jpeg_failed` casts to
  // the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

bool write_jpeg_to(std::FILE* out, const cv::Mat& picture, int quality) {
  jpeg_compress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_failed;
  // Set before the first libjpeg call that can fail; `info` starts zeroed, so destroying it is
  // fine even when creation failed.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(picture.cols);
  info.image_height = static_cast<JDIMENSION>(picture.rows);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  // Needs the input colour space already set, and resets the quality, which therefore follows.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.ptr<unsigned char>(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool write_png(const std::filesystem::path& file, const cv::Mat& picture) {
  if (picture.empty() || picture.depth() != CV_8U || (picture.channels() != 3 && picture.channels() != 4)) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.cols);
  image.height = static_cast<png_uint_32>(picture.rows);
  image.format = picture.channels() == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  // The row stride is passed since rows may be padded.
  const bool written = png_image_write_to_file(&image, file.c_str(), 0, picture.data,
                                               static_cast<png_int_32>(picture.step[0]), nullptr) != 0;
  png_image_free(&image);
  return written;
}

bool write_jpeg(const std::filesystem::path& file, const cv::Mat& picture, int quality) {
  if (picture.empty() || picture.type() != CV_8UC3) return false;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  const bool written = write_jpeg_to(out, picture, quality);
  // Closing comes first so that it also happens after a failed write; buffered bytes may only fail
  // here.
  return std::fclose(out) == 0 && written;
}

}  // namespace tarvoni::worker
