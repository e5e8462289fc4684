#include "pipeline/load_sketch.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "io/input_file.h"
#include "pipeline/sketch_file_check.h"

namespace {

// The reason for a caller that asks for it (and says it in its own words), else the
// line on standard error.
bool refuse(const char* path, const std::string& reason, std::string* why) {
  if (why)
    *why = reason;
  else
    std::cerr << "cannot load sketch \"" << path << "\": " << reason << std::endl;
  return false;
}

bool too_large(uint64_t w, uint64_t h) {
  return w > uint64_t(max_sketch_side) || h > uint64_t(max_sketch_side) ||
         w * h > uint64_t(max_sketch_pixels);
}

std::string size_text(uint64_t w, uint64_t h) {
  return std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the " +
         std::to_string(max_sketch_side) + " pixels a side or " + std::to_string(max_sketch_pixels) +
         " pixels that are read; scale or crop it to at most " + std::to_string(max_sketch_side) +
         " pixels a side and " + std::to_string(max_sketch_pixels) + " pixels (4096 x 3072)";
}

// Any decoded image to 8-bit grey: alpha composited over white, colour through the
// RGB-to-grey code on channels in OpenCV's blue, green, red order.
bool to_grey_bytes(const cv::Mat& decoded, cv::Mat& grey) {
  cv::Mat img;
  switch (decoded.depth()) {
    case CV_8U: img = decoded; break;
    case CV_16U: decoded.convertTo(img, CV_32F, 1.0 / 65535.0); break;
    case CV_32F: decoded.convertTo(img, CV_32F); break;
    default: return false;
  }
  if (img.depth() == CV_8U && img.channels() != 2 && img.channels() != 4) {
    // The common case, kept in bytes.
  } else {
    // Float in [0, 1] (bytes scaled), alpha over white, back to bytes.
    if (img.depth() == CV_8U) img.convertTo(img, CV_32F, 1.0 / 255.0);
    const int nc = img.channels();
    if (nc == 2 || nc == 4) {
      std::vector<cv::Mat> ch;
      cv::split(img, ch);
      cv::Mat alpha = cv::min(cv::max(ch.back(), 0.0), 1.0);
      cv::Mat paper = 1.0 - alpha;
      ch.pop_back();
      for (cv::Mat& c : ch) c = c.mul(alpha) + paper;
      cv::merge(ch, img);
    }
    img.convertTo(img, CV_8U, 255.0);  // saturating, rounded
  }
  switch (img.channels()) {
    case 1: grey = img; return true;
    case 3: cv::cvtColor(img, grey, cv::COLOR_RGB2GRAY); return true;
    default: return false;
  }
}

}  // namespace

bool load_sketch(const char* path, cv::Mat* output, std::string* why) {
  output->release();
  if (why) why->clear();
  if (path == nullptr) {
    if (why)
      *why = "no file name given";
    else
      std::cerr << "cannot load sketch: no file name given" << std::endl;
    return false;
  }
  std::vector<uchar> bytes;
  std::string unread;
  if (!read_whole_file(path, "an image file", max_sketch_file_bytes, bytes, unread)) return refuse(path, unread, why);
  if (bytes.empty()) {
    return refuse(path, "the file is empty", why);
  }
  uint32_t w = 0, h = 0;
  if (header_size(bytes, w, h) && too_large(w, h)) {
    return refuse(path, size_text(w, h), why);
  }
  const std::string missing = missing_picture_reason(bytes);
  if (!missing.empty()) {
    return refuse(path, missing, why);
  }

  // JPEG has no alpha: read it in colour mode, which also applies its EXIF orientation.
  // Everything else keeps its alpha channel and depth so they can be handled here.
  cv::Mat decoded;
  try {
    decoded = cv::imdecode(bytes, is_jpeg(bytes) ? cv::IMREAD_COLOR : cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception& e) {
    // Not enough memory for the pixels is no fault of the file: the caller says so.
    if (e.code == cv::Error::StsNoMem) throw std::bad_alloc();
    decoded.release();
  }
  if (decoded.empty()) {
    const std::string short_of_data = is_png(bytes) ? png_refusal_reason(bytes) : "";
    return refuse(path, short_of_data.empty() ? "not an image that can be decoded" : short_of_data, why);
  }
  bytes = std::vector<uchar>();
  if (too_large(uint64_t(decoded.cols), uint64_t(decoded.rows))) {
    return refuse(path, size_text(decoded.cols, decoded.rows), why);
  }
  cv::Mat grey;
  if (!to_grey_bytes(decoded, grey)) {
    return refuse(path, "unsupported pixel format", why);
  }

  output->create(2 * grey.rows, 2 * grey.cols, CV_32FC1);
  const float scale = 0.003921569f;
  for (int r = 0; r < grey.rows; ++r) {
    const uchar* g = grey.ptr<uchar>(r);
    float* o0 = output->ptr<float>(2 * r);
    float* o1 = output->ptr<float>(2 * r + 1);
    for (int c = 0; c < grey.cols; ++c) {
      const float v = g[c] * scale;
      o0[2 * c] = o0[2 * c + 1] = o1[2 * c] = o1[2 * c + 1] = v;
    }
  }
  return true;
}
