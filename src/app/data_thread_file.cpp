// The worker block of a .graph file.

#include <algorithm>
#include <climits>
#include <istream>
#include <ostream>
#include <string>

#include <opencv2/core.hpp>

#include "app/data_thread.h"
#include "app/step_parts.h"
#include "app/worker_steps.h"
#include "io/drawing_limits.h"
#include "io/graph_stream.h"
#include "io/raster_blocks.h"

namespace {

// The smallest layer record (every vector, matrix, set and map empty), used to refuse
// layer counts that the rest of the file cannot hold.
constexpr std::uint64_t min_layer_bytes = 5 * 8 + 5 * 8 + 4 + 7 * 4 + 3 * 8 + 2 * 8 + (3 * 8 + 9 * 8);

// The worker writes its step three times over: copies that disagree are no file it wrote.
// It never stores a negative step, and adds 1 to the one it resumes at.
int32_t agreed_step(const int32_t (&copies)[3]) {
  if (copies[0] != copies[1] || copies[1] != copies[2])
    throw graph_format_error("worker step copies " + std::to_string(copies[0]) + ", " + std::to_string(copies[1]) +
                             " and " + std::to_string(copies[2]) + " disagree");
  if (copies[0] < 0 || copies[0] == INT_MAX)
    throw graph_format_error("worker step " + std::to_string(copies[0]) + " out of range");
  return copies[0];
}

// The image bounds every layer: its window images, tables and pixel sets.
void check_image_size(int32_t rows, int32_t cols) {
  const std::string refused = image_size_refusal(rows, cols, "image");
  if (!refused.empty()) throw graph_format_error(refused);
}

// Every layer the extraction makes holds ink: its window and everything in it is made
// from that ink (a record without any is none a run saved).
void check_layer_has_ink(const layer& l, std::uint64_t index) {
  if (l.ink_pixels.empty()) throw graph_format_error("raster layer " + std::to_string(index) + " holds no ink pixel");
}

// Every ink pixel lies in the image, so every layer box with ink does too.
void check_box_in_image(const layer& l, int32_t rows, int32_t cols) {
  if (l.ink_pixels.empty()) return;
  if (l.min_x < 0 || l.min_y < 0 || static_cast<long long>(l.min_x) + l.width >= cols ||
      static_cast<long long>(l.min_y) + l.height >= rows)
    throw graph_format_error("layer box outside the image of " + std::to_string(rows) + " x " +
                             std::to_string(cols) + " pixels");
}

// Whether the int window image holds a value outside lo .. hi: then `value` is the first
// such value in row order and `at` its pixel. (The images of a large page hold tens of
// millions of values: their least and greatest are found in one vectorised pass first.)
bool holds_value_outside(const cv::Mat& image, long long lo, long long hi, long long& value, cv::Point& at) {
  if (image.empty()) return false;
  double least = 0, greatest = 0;
  cv::minMaxIdx(image, &least, &greatest);
  if (least >= lo && greatest <= hi) return false;
  for (int y = 0; y < image.rows; ++y) {
    const int32_t* row = image.ptr<int32_t>(y);
    for (int x = 0; x < image.cols; ++x)
      if (row[x] < lo || row[x] > hi) {
        value = row[x];
        at = cv::Point(x, y);
        return true;
      }
  }
  return false;
}

void check_values(const cv::Mat& image, long long lo, long long hi, const std::string& what) {
  long long v = 0;
  cv::Point p;
  if (holds_value_outside(image, lo, hi, v, p))
    throw graph_format_error(what + " " + std::to_string(v) + at_pixel(p.x, p.y) + " outside " + std::to_string(lo) +
                             " .. " + std::to_string(hi));
}

// The values of the window images that the steps from `step` on read before making them
// again: the labels index the per-label tables (steps 2 to 4); the ink distances (steps 1
// and 2) and stroke depths (steps 3 and 4) lie within the window, whose size bounds them
// (the steps double and add them). Only those steps scan them: a large page's images hold
// tens of millions of values, which a drawing saved later never reads.
void check_window_values(const layer& l, int32_t step) {
  if (step >= step_region_split && step <= step_boundary_pixels) {
    const long long n = static_cast<long long>(l.v_peak.size());
    long long label = 0;
    cv::Point p;
    if (holds_value_outside(l.labels, 0, n - 1, label, p))
      throw graph_format_error("region label " + std::to_string(label) + at_pixel(p.x, p.y) + " beyond the layer's " +
                               std::to_string(n) + " labels");
  }
  const auto side = [](const cv::Mat& image) { return std::max(image.rows, image.cols); };
  if (step >= step_region_labels && step <= step_region_split)
    check_values(l.ink_dist, 0, side(l.ink_dist), "ink distance");
  if (step >= step_label_growth && step <= step_boundary_pixels)
    check_values(l.stroke_depth, -1, side(l.stroke_depth), "stroke depth");
}

}  // namespace

void data_thread::save(std::ostream& out) const {
  write_pod<int32_t>(out, rows);
  write_pod<int32_t>(out, cols);
  write_pod<int32_t>(out, region_params.least_depth);
  write_pod<int32_t>(out, region_params.least_size);
  write_pod<float>(out, region_params.neck_ratio);
  write_pod<int32_t>(out, region_params.neck_margin);
  for (int i = 0; i < 3; ++i) write_pod<int32_t>(out, step);
  write_pod<int32_t>(out, (stop ? 2 : 0) + (go ? 1 : 0));
  write_int_mat(out, spare_mat_a);
  write_int_mat(out, spare_mat_b);
  write_count(out, layers.size());
  for (const layer& l : layers) l.write(out);
  optimiser.write(out);
}

void data_thread::load(std::istream& in) {
  rows = read_pod<int32_t>(in);
  cols = read_pod<int32_t>(in);
  region_params.least_depth = read_pod<int32_t>(in);
  region_params.least_size = read_pod<int32_t>(in);
  region_params.neck_ratio = read_pod<float>(in);
  region_params.neck_margin = read_pod<int32_t>(in);
  check_image_size(rows, cols);
  check_finite(region_params.neck_ratio, "neck ratio");
  const std::string region_refusal = region_params_refusal(region_params);
  if (!region_refusal.empty()) throw graph_format_error("region " + region_refusal);
  int32_t step_copies[3];
  for (int32_t& copy : step_copies) copy = read_pod<int32_t>(in);
  step = agreed_step(step_copies);
  const int32_t flags = read_pod<int32_t>(in);
  go = (flags & 1) != 0;
  stop = (flags & ~1) != 0;
  const matrix_limit image{rows, cols, "the " + size_words(rows, cols) + " image"};
  read_int_mat(in, spare_mat_a, image, "spare matrix");
  read_int_mat(in, spare_mat_b, image, "spare matrix");
  const std::uint64_t nb_layer = read_count(in);
  check_limit(nb_layer, layers_of_image(rows, cols), [] { return std::string("raster layer count"); });
  check_count(in, nb_layer, min_layer_bytes);
  for (std::uint64_t i = 0; i < nb_layer; ++i) {
    const layer& l = layers.emplace_back(in, rows, cols);
    check_layer_has_ink(l, i);
    check_box_in_image(l, rows, cols);
    check_layer_parts(l, step);
    check_window_values(l, step);
  }
  optimiser.read(in);
}
