/*
 * Reads an image file whole under a byte limit and decodes it as 8-bit colour, reporting each
 * failure through why.
 */
#include "io/image_file.h"

#include <new>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "io/input_file.h"

cv::Mat read_colour_image(const std::string& path, std::uint64_t max_bytes, std::string& why) {
  std::vector<unsigned char> bytes;
  if (!read_whole_file(path, "an image file", max_bytes, bytes, why)) return cv::Mat();
  // The decoder throws on no bytes at all.
  if (bytes.empty()) {
    why = "the file is empty";
    return cv::Mat();
  }
  cv::Mat image;
  try {
    image = cv::imdecode(bytes, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    // Only running out of memory escapes; any other decoder error leaves an empty image.
    if (e.code == cv::Error::StsNoMem) throw std::bad_alloc();
    image.release();
  }
  if (image.empty()) why = "not an image that can be decoded";
  return image;
}
