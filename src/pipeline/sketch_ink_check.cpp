/*
 * Counts the pixels of a float sketch that the ink test takes for ink, then fills the three texts:
 * mostly-ink advice, refusal when every pixel is ink, refusal when none is.
 */
#include "pipeline/sketch_ink_check.h"

#include <locale>
#include <sstream>

#include "pipeline/extract_layers.h"

sketch_ink_check check_sketch_ink(const cv::Mat& input_image, float threshold, const std::string& name) {
  sketch_ink_check check;
  if (input_image.empty()) return check;
  CV_Assert(input_image.type() == CV_32FC1);
  std::size_t ink = 0;
  for (int y = 0; y < input_image.rows; ++y) {
    const float* row = input_image.ptr<float>(y);
    for (int x = 0; x < input_image.cols; ++x)
      if (is_ink(row[x], threshold)) ++ink;
  }
  // The advice is asked for whatever the count, so it can sit beside either refusal.
  check.advice = mostly_ink_advice(input_image, threshold, name, &check.advice_names_threshold);
  if (ink == input_image.total()) check.all_ink = name + ": every pixel is ink, so there is no stroke to trace";
  if (ink == 0) {
    std::ostringstream line;
    // The classic locale prints the threshold with a decimal point under any global locale.
    line.imbue(std::locale::classic());
    line << name << ": no pixel is ink under the ink threshold " << threshold
         << " (config/color_thresh.conf), so there is no stroke to trace";
    check.no_ink = line.str();
  }
  return check;
}
