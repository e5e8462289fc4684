#include "pipeline/saved_sketch_check.h"

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "pipeline/extract_layers.h"
#include "support/sketch_fixtures.h"

namespace {

// The input image load_sketch makes of a sketch: each pixel doubled into a 2 x 2 block.
cv::Mat doubled_input(const cv::Mat& sketch) {
  cv::Mat doubled;
  cv::resize(sketch, doubled, cv::Size(), 2, 2, cv::INTER_NEAREST);
  return fixtures::as_input_image(doubled);
}

// The layers extraction step 0 makes of a sketch under the default threshold, all ink in
// one layer or one layer per component.
std::list<layer> extracted_layers(const cv::Mat& sketch, bool separate) {
  cv::Mat input = doubled_input(sketch);
  std::list<layer> layers;
  extract_layers(&input, &layers, nullptr, 10, separate, ink_threshold);
  return layers;
}

cv::Mat ring_at(int x, const cv::Scalar& ink = cv::Scalar(0)) {
  cv::Mat s = fixtures::blank_sketch(80, 80);
  cv::circle(s, cv::Point(x, 40), 25, ink, 3);
  return s;
}

TEST(SavedSketchCheck, SizeAndInkTakenAtStepZeroAreCheckedAgainstTheSketchNow) {
  const cv::Mat ring = ring_at(40);
  const cv::Mat moved = ring_at(44);  // another picture of the same size
  cv::Mat erased = ring.clone();
  erased.colRange(0, 40).setTo(255);  // its left half rubbed out
  cv::Mat added = ring.clone();
  cv::line(added, cv::Point(5, 75), cv::Point(75, 75), cv::Scalar(0), 3);  // ink on paper only
  const cv::Mat grey_ring = ring_at(40, cv::Scalar(100));
  // Sketch pixels of the ring that are paper in the moved picture.
  const int lost = cv::countNonZero((ring == 0) & (moved == 255)), ink = cv::countNonZero(ring == 0);
  struct row {
    const char* what;
    cv::Mat now;             // the sketch loaded again
    std::list<layer> saved;  // the file's layers
    float threshold;
    std::string said;        // "" when it passes, else part of why not
  };
  const row rows[] = {
      {"unchanged", ring, extracted_layers(ring, false), ink_threshold, ""},
      {"unchanged, a layer per component", ring, extracted_layers(ring, true), ink_threshold, ""},
      {"another picture of the same size", moved, extracted_layers(ring, false), ink_threshold,
       std::to_string(lost) + " of the " + std::to_string(ink) +
           " pixels its extraction took for ink are paper in it now, under the ink threshold 0.937255 "
           "(config/color_thresh.conf)"},
      {"part of the ink rubbed out", erased, extracted_layers(ring, true), ink_threshold, "are paper in it now"},
      {"another size", fixtures::closed_ring(90), extracted_layers(ring, false), ink_threshold,
       "it is 90 x 90 pixels, and the drawing was made on one of 80 x 80"},
      // What it does not see: a threshold lowered since the save takes the same sketch
      // for another, and ink added on paper, or a file saved before step 0, passes.
      {"unchanged, the threshold lowered below its ink", grey_ring, extracted_layers(grey_ring, false), 0.3f,
       "under the ink threshold 0.3 "},
      {"ink added on paper", added, extracted_layers(ring, false), ink_threshold, ""},
      {"another picture, no layer", moved, {}, ink_threshold, ""},
  };
  const cv::Mat saved_on = doubled_input(ring);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string why = saved_sketch_change(doubled_input(r.now), saved_on.rows, saved_on.cols, r.saved, r.threshold);
    if (r.said.empty())
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(r.said), std::string::npos) << why;
  }
}

}  // namespace
