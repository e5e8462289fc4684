// The worker block of a .graph file.

#include <algorithm>
#include <climits>
#include <istream>
#include <ostream>
#include <string>

#include <opencv2/core.hpp>

#include "app/data_thread.h"
#include "io/graph_stream.h"
#include "io/raster_blocks.h"

namespace {

// The smallest layer record (every vector, matrix, set and map empty), used to refuse
// layer counts that the rest of the file cannot hold.
constexpr std::uint64_t min_layer_bytes = 5 * 8 + 5 * 8 + 4 + 7 * 4 + 3 * 8 + 2 * 8 + (3 * 8 + 9 * 8);

// The system never stores a negative step, and the worker adds 1 to the one it resumes at.
void check_step(int32_t step) {
  if (step < 0 || step == INT_MAX)
    throw graph_format_error("worker step " + std::to_string(step) + " out of range");
}

void check_image_size(int32_t rows, int32_t cols) {
  if (rows < 0 || cols < 0)
    throw graph_format_error("image size " + std::to_string(rows) + " x " + std::to_string(cols) +
                             " is negative");
}

// Every ink pixel lies in the image, so every layer box with ink does too.
void check_box_in_image(const layer& l, int32_t rows, int32_t cols) {
  if (l.ink_pixels.empty()) return;
  if (l.min_x < 0 || l.min_y < 0 || static_cast<long long>(l.min_x) + l.width >= cols ||
      static_cast<long long>(l.min_y) + l.height >= rows)
    throw graph_format_error("layer box outside the image of " + std::to_string(rows) + " x " +
                             std::to_string(cols) + " pixels");
}

std::string at_pixel(int x, int y) { return " at window pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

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
  if (step >= 2 && step <= 4) {
    const long long n = static_cast<long long>(l.v_peak.size());
    long long label = 0;
    cv::Point p;
    if (holds_value_outside(l.labels, 0, n - 1, label, p))
      throw graph_format_error("region label " + std::to_string(label) + at_pixel(p.x, p.y) + " beyond the layer's " +
                               std::to_string(n) + " labels");
  }
  const auto side = [](const cv::Mat& image) { return std::max(image.rows, image.cols); };
  if (step >= 1 && step <= 2) check_values(l.ink_dist, 0, side(l.ink_dist), "ink distance");
  if (step >= 3 && step <= 4) check_values(l.stroke_depth, -1, side(l.stroke_depth), "stroke depth");
}

// What the worker, resumed at `step` by Open Graph, reads of a layer before its own steps
// have made it: the window images of the steps before, and, for the steps that fill them,
// empty tables (they append to them and index them by what they add). Step 0 makes the
// layers anew and reads none of them.
void check_layer_for_step(const layer& l, int32_t step) {
  const auto refuse = [step](const std::string& what) {
    throw graph_format_error(what + " in a layer saved at worker step " + std::to_string(step));
  };
  const struct {
    const cv::Mat& image;
    const char* name;
    int32_t made_by, last_read_by;  // the step that makes it, the last that reads it
  } images[] = {{l.ink_dist, "ink distance", 0, 4},
                {l.labels, "labels", 1, 5},
                {l.stroke_depth, "stroke depth", 2, 4},
                {l.region_mask, "region mask", 2, 4}};
  for (const auto& i : images)
    if (i.image.empty() && step > i.made_by && step <= i.last_read_by)
      refuse("no " + std::string(i.name) + " image, which its next steps read,");
  const bool label_tables = !l.v_peak.empty() || !l.v_max_ink_dist.empty() || !l.v_nb_pixel.empty() ||
                            !l.v_color.empty() || !l.v_discarded.empty();
  if (step == 1 && label_tables) refuse("per-label tables before the regions are labelled");
  const pixel_graph& g = l.graph;
  const bool nodes_and_edges = !g.node_of_pixel.empty() || !g.edge_of_pixel.empty() || !g.nodes_of_edge.empty() ||
                               !g.edges_of_node.empty() || !g.edges_of_pair.empty() || !g.v_node_centroid.empty();
  if (step >= 1 && step <= 5 && nodes_and_edges) refuse("nodes and edges before they are extracted");
  check_window_values(l, step);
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
  for (int i = 0; i < 3; ++i) step = read_pod<int32_t>(in);
  check_step(step);
  const int32_t flags = read_pod<int32_t>(in);
  go = (flags & 1) != 0;
  stop = (flags & ~1) != 0;
  read_int_mat(in, spare_mat_a);
  read_int_mat(in, spare_mat_b);
  const std::uint64_t nb_layer = read_count(in);
  check_count(in, nb_layer, min_layer_bytes);
  for (std::uint64_t i = 0; i < nb_layer; ++i) {
    const layer& l = layers.emplace_back(in);
    check_box_in_image(l, rows, cols);
    check_layer_for_step(l, step);
  }
  optimiser.read(in);
}
