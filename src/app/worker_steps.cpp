#include "app/worker_steps.h"

#include <cstddef>
#include <iostream>
#include <list>
#include <map>
#include <set>

#include "app/data_thread.h"
#include "graph/curve_network.h"
#include "pipeline/compute_sample_weights.h"
#include "pipeline/extract_boundary_pixels.h"
#include "pipeline/extract_layers.h"
#include "pipeline/extract_nodes.h"
#include "pipeline/grow_regions.h"
#include "pipeline/label_regions.h"
#include "pipeline/paint_nodes.h"
#include "pipeline/split_regions.h"
#include "pipeline/trace_edge_one_node.h"
#include "pipeline/view_settings.h"

namespace {

// ---- what the interactive forms keep of the region picture ---------------------------

// The region picture as the bytes its texture shows of it: each float truncated, as the
// texture conversion does.
cv::Mat shown_bytes(const cv::Mat& picture) {
  cv::Mat bytes(picture.size(), CV_8UC3);
  for (int y = 0; y < picture.rows; ++y) {
    const cv::Vec3f* from = picture.ptr<cv::Vec3f>(y);
    cv::Vec3b* to = bytes.ptr<cv::Vec3b>(y);
    for (int x = 0; x < picture.cols; ++x)
      for (int c = 0; c < 3; ++c) to[x][c] = static_cast<uchar>(static_cast<int>(from[x][c]));
  }
  return bytes;
}

// Nothing reads the region picture back; the steps only paint it, and the view shows its
// bytes. It is held as those bytes from the moment it is made (a quarter of its floats;
// 430 MB less on a 12-megapixel sketch, beside the images of the region growth and the
// open-stroke passes), and every step paints the bytes the texture would show of its
// floats.
void hold_as_shown_bytes(cv::Mat& region_image) {
  if (!region_image.empty() && region_image.type() == CV_32FC3) region_image = shown_bytes(region_image);
}

// ---- what the batch forms drop once the batch reads it no more -----------------------

// What a batch run, which traces no open stroke and writes no .graph file, reads no more
// after the region splitting: the ink distance (later steps take the window size from
// the labels) and the region mask, read next only by the stroke depth and the
// open-stroke passes.
void drop_after_region_split(std::list<layer>& layers) {
  for (layer& l : layers) {
    l.ink_dist = cv::Mat(0, 0, CV_32SC1);
    l.region_mask = cv::Mat(0, 0, CV_8SC1);
  }
}

// The growth rings of the boundary pixels alone: the sample weights read them at the edge
// and node pixels, which the node step takes from the boundary pixels, and no step reads
// the rings of the other stroke pixels (one map node each, the whole ink).
void keep_boundary_growth_levels(std::list<layer>& layers) {
  for (layer& l : layers) {
    const pixel_graph& g = l.graph;
    cv::Mat boundary(l.window_size(), CV_8UC1, cv::Scalar(0));
    auto mark = [&](const std::set<glm::ivec2>& pixels) {
      for (const glm::ivec2& p : pixels)
        if (p.x >= 0 && p.y >= 0 && p.x < boundary.cols && p.y < boundary.rows) boundary.at<uchar>(p.y, p.x) = 1;
    };
    mark(g.edge_pixels);
    mark(g.junction_pixels);
    for (const auto& entry : g.edge_pixels_by_pair) mark(entry.second);
    for (const auto& entry : g.junction_pixels_by_pair) mark(entry.second);
    std::map<glm::ivec2, int32_t> kept;
    for (const auto& [p, level] : l.grow_level)
      if (p.x >= 0 && p.y >= 0 && p.x < boundary.cols && p.y < boundary.rows &&
          boundary.at<uchar>(p.y, p.x) != 0)
        kept.emplace_hint(kept.end(), p, level);
    l.grow_level.swap(kept);
  }
}

// The growth rings, read last by the sample weights (one map node per stroke pixel).
void drop_after_sample_weights(std::list<layer>& layers) {
  for (layer& l : layers) std::map<glm::ivec2, int32_t>().swap(l.grow_level);
}

// What the network build read last: the labels, the pixel graph and the sample weights.
// The ink pixels and the box stay for the count of untraced ink.
void drop_after_build(std::list<layer>& layers) {
  for (layer& l : layers) {
    l.labels = cv::Mat(0, 0, CV_32SC1);
    l.graph = pixel_graph();
    std::map<glm::ivec2, float>().swap(l.sample_weight);
    std::set<glm::ivec2>().swap(l.neck_pixels);
    std::set<glm::ivec2>().swap(l.traced_pixels);
  }
}

// ---- the steps, each in its interactive form, then its batch form ---------------------
// The interactive forms read the view's settings through main_gl_widget (the built-in
// values without a view); the batch forms read none: all ink in one layer, the least
// layer size 100 (which only separated layers would use), no open-stroke pass.

// Step 0.
void ink_layers_in_window(data_thread& w) {
  view_settings* view = main_gl_widget;
  std::cout << "Extraction of topological graph: " << std::flush;
  // The view judged the sketch's ink (check_sketch_ink) when it opened it.
  extract_layers(w.input_image, &w.layers, w.region_image, view ? view->min_nb_pixel_in_layer : 10,
                 view ? view->separate_layers : false, read_ink_threshold());
  hold_as_shown_bytes(*w.region_image);
  compute_ink_distance(w.layers, w.input_image->rows, w.input_image->cols);
}

void ink_layers_in_batch(batch_extraction& x) {
  extract_layers(&x.input_image, &x.worker.layers, nullptr, 100, false, x.ink_threshold);
  compute_ink_distance(x.worker.layers, x.input_image.rows, x.input_image.cols);
  x.input_image.release();
}

// Step 1.
void region_labels_in_window(data_thread& w) {
  label_regions(*w.region_image, w.layers, w.region_params.least_depth, w.region_params.least_size);
}

void region_labels_in_batch(batch_extraction& x) {
  const region_params& rp = x.worker.region_params;
  label_regions(x.region_image, x.worker.layers, rp.least_depth, rp.least_size);
}

// Step 2.
void region_split_in_window(data_thread& w) {
  const region_params& rp = w.region_params;
  split_regions(w.region_image, w.layers, rp.least_depth, rp.least_size, rp.neck_ratio, rp.neck_margin);
  compute_stroke_depth(w.layers);
}

void region_split_in_batch(batch_extraction& x) {
  const region_params& rp = x.worker.region_params;
  split_regions(&x.region_image, x.worker.layers, rp.least_depth, rp.least_size, rp.neck_ratio, rp.neck_margin);
  // Only the open-stroke passes read the stroke depth.
  if (x.keep_layer_images)
    compute_stroke_depth(x.worker.layers);
  else
    drop_after_region_split(x.worker.layers);
}

// Step 3.
void label_growth_in_window(data_thread& w) { grow_regions(w.layers, w.region_image); }

void label_growth_in_batch(batch_extraction& x) { grow_regions(x.worker.layers, &x.region_image); }

// Step 4.
void boundary_pixels_in_window(data_thread& w) {
  view_settings* view = main_gl_widget;
  // Nothing shows or reads a boundary picture, which would hold 12 bytes a pixel of the
  // doubled sketch beside the region picture: none is made.
  extract_boundary_pixels(w.layers, w.region_image, nullptr);
  // Without a view, the view's own default: one pass.
  trace_open_strokes(w.layers, view ? view->nb_edge_one_node : 1);
}

void boundary_pixels_in_batch(batch_extraction& x) {
  extract_boundary_pixels(x.worker.layers, &x.region_image, &x.boundary_image);
  if (!x.keep_layer_images) keep_boundary_growth_levels(x.worker.layers);
}

// Step 5.
void nodes_in_window(data_thread& w) { extract_nodes(w.region_image, &w.layers); }

void nodes_in_batch(batch_extraction& x) { extract_nodes(&x.region_image, &x.worker.layers); }

// Step 6.
void sample_weights_in_window(data_thread& w) {
  paint_nodes(w.region_image, w.layers);
  compute_sample_weights(w.layers);
}

void sample_weights_in_batch(batch_extraction& x) {
  paint_nodes(&x.region_image, x.worker.layers);
  compute_sample_weights(x.worker.layers);
  if (!x.keep_layer_images) drop_after_sample_weights(x.worker.layers);
}

// Step 7.
void network_build_in_window(data_thread& w) {
  // The build fills empty records. A drawing reopened before this step may hold a
  // network of its own (a file saved at step 0 holds the one its extraction built),
  // which the new extraction replaces, as after Open Sketch.
  for (layer_graph& lg : *w.network) lg.clear();
  w.network->build(&w.layers, w.rows, w.cols);
}

void network_build_in_batch(batch_extraction& x) {
  x.network.build(&x.worker.layers, x.worker.rows, x.worker.cols);
  if (!x.keep_layer_images) drop_after_build(x.worker.layers);
}

// Step 8: the batch fits the junctions once after the split, and draws no picture.
void network_refine_in_window(data_thread& w) { w.network->refine(); }

void network_refine_in_batch(batch_extraction& x) {
  for (layer_graph& lg : x.network) lg.fit_fragments_at_junctions();
  for (layer_graph& lg : x.network) {
    lg.split_fragments();
    lg.fit_fragments_at_junctions();
  }
}

// Step 9.
void network_link_in_window(data_thread& w) {
  w.network->link();
  std::cout << "done" << std::endl << std::endl;
}

void network_link_in_batch(batch_extraction& x) { x.network.link(); }

// Step 10; the batch sets its optimiser up from its arguments (optimise_batch_network).
void optimiser_set_up_in_window(data_thread& w) {
  w.optimiser.read_config();
  std::size_t nb_curve = 0;
  for (const layer_graph& lg : *w.optimiser.network) nb_curve += lg.curves.size();
  std::cout << std::endl << "Energy: " << w.optimiser.E << std::endl
            << "Number of curves:" << nb_curve << std::endl << std::endl;
}

// Every later step.
void optimiser_slice_in_window(data_thread& w) { w.optimiser.run_time_slice(); }

using p = drawing_part;

}  // namespace

// number, its interactive form, its batch form, parts it makes, parts it adds to
constexpr std::array<worker_step, 12> worker_steps = {{
    {step_ink_layers, ink_layers_in_window, ink_layers_in_batch,
     parts({p::ink, p::ink_distance}), 0},
    {step_region_labels, region_labels_in_window, region_labels_in_batch,
     parts({p::labels}), parts({p::label_tables})},
    {step_region_split, region_split_in_window, region_split_in_batch,
     parts({p::stroke_depth, p::region_mask}), 0},
    {step_label_growth, label_growth_in_window, label_growth_in_batch,
     0, parts({p::growth_rings})},
    {step_boundary_pixels, boundary_pixels_in_window, boundary_pixels_in_batch,
     0, parts({p::boundary_pixels})},
    {step_nodes, nodes_in_window, nodes_in_batch,
     0, parts({p::pixel_graph})},
    {step_sample_weights, sample_weights_in_window, sample_weights_in_batch,
     0, parts({p::sample_weights})},
    {step_network_build, network_build_in_window, network_build_in_batch,
     parts({p::layer_graphs}), 0},
    {step_network_refine, network_refine_in_window, network_refine_in_batch,
     0, 0},
    {step_network_link, network_link_in_window, network_link_in_batch,
     0, parts({p::curves})},
    {step_optimiser_set_up, optimiser_set_up_in_window, nullptr,
     parts({p::optimiser_tables}), 0},
    {step_set_up_done, optimiser_slice_in_window, nullptr,
     0, 0},
}};

namespace {

constexpr bool rows_in_step_order() {
  for (std::size_t i = 0; i < worker_steps.size(); ++i)
    if (worker_steps[i].number != static_cast<int>(i)) return false;
  return true;
}
static_assert(rows_in_step_order(), "each row of worker_steps at its step number");

// The .graph reader takes each part's maker from the table: one step makes each part.
constexpr bool each_part_made_once() {
  part_set made = 0;
  for (const worker_step& s : worker_steps) {
    const part_set by_step = s.makes | s.adds_to;
    if ((made & by_step) != 0 || (s.makes & s.adds_to) != 0) return false;
    made |= by_step;
  }
  return made == (part_set(1) << (static_cast<int>(drawing_part::optimiser_tables) + 1)) - 1;
}
static_assert(each_part_made_once(), "every drawing part made by exactly one step of worker_steps");

}  // namespace

const worker_step& worker_step_at(int n) {
  if (n >= 0 && n < step_set_up_done) return worker_steps[static_cast<std::size_t>(n)];
  return worker_steps.back();
}
