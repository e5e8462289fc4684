#include "app/add_white_border.h"

#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "io/image_file.h"
#include "io/replacing_file.h"
#include "pipeline/load_sketch.h"

namespace {

// The first and last rows and the first and last pixel of every row between them.
void paint_white_frame(cv::Mat& image) {
  const cv::Vec3b white(255, 255, 255);
  const int last_row = image.rows - 1;
  const int last_col = image.cols - 1;
  for (int c = 0; c <= last_col; ++c) {
    image.at<cv::Vec3b>(0, c) = white;
    image.at<cv::Vec3b>(last_row, c) = white;
  }
  for (int r = 1; r < last_row; ++r) {
    image.at<cv::Vec3b>(r, 0) = white;
    image.at<cv::Vec3b>(r, last_col) = white;
  }
}

// The image in the format its file name's extension names, put at `path` only once it
// is whole: a failed write leaves the old file, or none.
bool write_image(const std::string& path, const cv::Mat& image, std::string& why) {
  std::vector<unsigned char> encoded;
  try {
    if (!cv::imencode(std::filesystem::path(path).filename().string(), image, encoded)) {
      why = "the image cannot be encoded";
      return false;
    }
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) throw std::bad_alloc();
    why = "no image format is known by the extension of its name";
    return false;
  }
  return replace_file_contents(path, std::string(encoded.begin(), encoded.end()), &why);
}

}  // namespace

int add_white_border(int argc, char** argv) {
  if (argc != 3) return 1;
  std::string why;
  cv::Mat image = read_colour_image(argv[1], max_sketch_file_bytes, why);
  if (image.empty()) {
    std::cerr << argv[1] << ": cannot read the image: " << why << std::endl;
    return 1;
  }
  paint_white_frame(image);
  if (!write_image(argv[2], image, why)) {
    std::cerr << argv[2] << ": cannot write the image: " << why << std::endl;
    return 1;
  }
  return 0;
}
