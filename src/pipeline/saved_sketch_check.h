#pragma once
// Whether the sketch a .graph file names is still the one its drawing was made on, as
// far as the file tells it cheaply. Both programs ask it once the file is read and its
// sketch loaded again, before they resume the drawing on that sketch.

#include <list>
#include <string>

#include <opencv2/core/mat.hpp>

#include "pipeline/layer.h"

// Checks the input image loaded now from the stored path (CV_32FC1 as load_sketch gives
// it, 0 black, 1 white) against what the file holds of the drawing's own:
//   - its size: the input image the drawing was made on was rows x cols;
//   - the pixels its extraction took for ink, which its layers hold once extraction step
//     0 has run (layer::ink_pixels, image coordinates): each must be ink in the image
//     now under `threshold` (config/color_thresh.conf, which step 0 reads). Step 0 took
//     no pixel above its threshold for ink, so an unchanged sketch passes as long as the
//     threshold was not lowered since.
// A file saved before step 0 ran holds no ink pixel, and only its size is checked. Ink
// added where the sketch was paper is not seen either: that would take the extraction's
// own pass over the whole sketch.
// Returns an empty text when the sketch passes, else why it has changed, in sketch pixels
// and naming no file (the callers name the sketch and the .graph file).
std::string saved_sketch_change(const cv::Mat& input_image, int rows, int cols, const std::list<layer>& layers,
                                float threshold);
