#pragma once
// Pictures the worker draws itself, written as PNG (libpng) or JPEG (libjpeg): the waveform of an
// Edit Workspace timeline and the Smart Layout preview. Written with these two libraries alone,
// since OpenCV's picture files bring some hundred further libraries into every start of the
// worker.
#include <filesystem>

#include <opencv2/core.hpp>

namespace tarvoni::worker {

// A picture of 8-bit blue-green-red (CV_8UC3) or blue-green-red-alpha (CV_8UC4) pixels as a PNG
// file. False when it cannot be written.
bool write_png(const std::filesystem::path& file, const cv::Mat& picture);

// A picture of 8-bit blue-green-red pixels (CV_8UC3) as a JPEG file of the given quality (1..100).
// False when it cannot be written.
bool write_jpeg(const std::filesystem::path& file, const cv::Mat& picture, int quality);

}  // namespace tarvoni::worker
