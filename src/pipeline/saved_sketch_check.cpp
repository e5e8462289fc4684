#include "pipeline/saved_sketch_check.h"

#include <locale>
#include <sstream>

#include "pipeline/extract_layers.h"

namespace {

// A side of the input image in sketch pixels (the input is the sketch doubled).
std::string sketch_side(int input_side) {
  return std::to_string(input_side / 2) + (input_side % 2 != 0 ? ".5" : "");
}

std::string size_change(const cv::Mat& input_image, int rows, int cols) {
  if (input_image.rows == rows && input_image.cols == cols) return {};
  return "it is " + sketch_side(input_image.cols) + " x " + sketch_side(input_image.rows) +
         " pixels, and the drawing was made on one of " + sketch_side(cols) + " x " + sketch_side(rows);
}

// Stored ink pixels that are paper in the image now (or lie outside it), and how many
// were checked.
void count_lost_ink(const cv::Mat& input_image, const std::list<layer>& layers, float threshold, std::size_t& lost,
                    std::size_t& checked) {
  lost = checked = 0;
  for (const layer& l : layers) {
    for (const glm::ivec2& p : l.ink_pixels) {
      ++checked;
      const bool inside = p.x >= 0 && p.y >= 0 && p.x < input_image.cols && p.y < input_image.rows;
      if (!inside || !is_ink(input_image.at<float>(p.y, p.x), threshold)) ++lost;
    }
  }
}

std::string ink_change(const cv::Mat& input_image, const std::list<layer>& layers, float threshold) {
  std::size_t lost = 0, checked = 0;
  count_lost_ink(input_image, layers, threshold, lost, checked);
  if (lost == 0) return {};
  // Each sketch pixel is four input pixels.
  const auto in_sketch_pixels = [](std::size_t n) { return (n + 3) / 4; };
  std::ostringstream why;
  why.imbue(std::locale::classic());
  why << in_sketch_pixels(lost) << " of the " << in_sketch_pixels(checked)
      << " pixels its extraction took for ink are paper in it now, under the ink threshold " << threshold
      << " (config/color_thresh.conf)";
  return why.str();
}

}  // namespace

std::string saved_sketch_change(const cv::Mat& input_image, int rows, int cols, const std::list<layer>& layers,
                                float threshold) {
  CV_Assert(input_image.empty() || input_image.type() == CV_32FC1);
  const std::string size = size_change(input_image, rows, cols);
  if (!size.empty()) return size;
  return ink_change(input_image, layers, threshold);
}
