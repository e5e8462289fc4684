#pragma once
// The worker's steps, in the order it runs them: for each, its number, what it runs on
// the worker thread of the interactive program and in the batch extraction, and the
// parts of the drawing it makes. The step machine (data_thread::run_step) and
// the batch extraction (extract_batch_network) run the steps from this table, and the
// .graph reader takes from it which step makes each part (step_parts.h).
//
// A worker at step s has run steps 0 .. s - 1 and runs s next; a .graph file stores that s.

#include <array>
#include <cstdint>
#include <initializer_list>

#include <opencv2/core/mat.hpp>

struct curve_network;
class data_thread;

// The step numbers.
constexpr int step_ink_layers = 0;         // the ink split into raster layers; ink distances
constexpr int step_region_labels = 1;      // the regions between the strokes
constexpr int step_region_split = 2;       // regions cut at their necks; stroke depths
constexpr int step_label_growth = 3;       // the labels grown into the strokes
constexpr int step_boundary_pixels = 4;    // edge and junction pixels; open-stroke passes
constexpr int step_nodes = 5;              // the pixel graph's nodes and edges
constexpr int step_sample_weights = 6;     // nodes painted; the fitting weights
constexpr int step_network_build = 7;      // one fragment per edge, in emptied layer graphs
constexpr int step_network_refine = 8;     // joint fits at the junctions, fragment split
constexpr int step_network_link = 9;       // one curve per fragment: the last extraction step
constexpr int step_optimiser_set_up = 10;  // config/recuit.conf, the energy
// Every later step runs one optimiser slice. Once the set-up is confirmed the worker waits
// at this one for Optimize, which moves it on to step_first_slice.
constexpr int step_set_up_done = 11;
constexpr int step_first_slice = 12;

// The parts of a drawing that the steps make.
enum class drawing_part {
  // Of each raster layer.
  ink,               // the ink pixels and the box around them
  ink_distance,      // layer::ink_dist
  labels,            // layer::labels
  label_tables,      // the five per-label tables
  stroke_depth,      // layer::stroke_depth
  region_mask,       // layer::region_mask
  growth_rings,      // layer::grow_level
  boundary_pixels,   // the pixel graph's edge and junction pixels, layer::traced_pixels
  pixel_graph,       // the pixel graph's nodes and edges and the tables that link them
  sample_weights,    // layer::sample_weight
  // Of the curve network.
  layer_graphs,      // one layer graph per raster layer
  curves,            // the curves and connections that link the fragments
  optimiser_tables,  // recuit::cumulative_fcurves and the bounds of the picks
};

// A set of parts, one bit each.
using part_set = std::uint32_t;

constexpr part_set parts(std::initializer_list<drawing_part> list) {
  part_set set = 0;
  for (drawing_part p : list) set |= part_set(1) << static_cast<int>(p);
  return set;
}

constexpr bool holds_part(part_set set, drawing_part p) { return (set >> static_cast<int>(p)) & 1u; }

// What the batch forms of the steps work on (extract_batch_network).
struct batch_extraction {
  cv::Mat& input_image;     // the sketch doubled; released once its ink is found
  cv::Mat& region_image;    // empty: the batch paints no region picture
  cv::Mat& boundary_image;  // empty: nor a boundary picture
  curve_network& network;   // the network the steps build
  data_thread& worker;      // its raster layers, image size and region parameters
  float ink_threshold;      // of config/color_thresh.conf
  // Without it, no stroke depth is made and the layers lose each part once the batch
  // reads it no more (extract_batch_network).
  bool keep_layer_images;
};

struct worker_step {
  int number;
  // Its form on the interactive program's worker thread (what it prints included).
  void (*run)(data_thread& worker);
  // Its form in the batch extraction; null past the extraction.
  void (*run_batch)(batch_extraction& batch);
  part_set makes;    // parts it makes afresh
  part_set adds_to;  // parts it adds to what is there: a drawing holds none before it runs
};

// Steps 0 to 10, then the row that every later step runs: one optimiser slice.
extern const std::array<worker_step, 12> worker_steps;

// The row that step n runs: its own up to the set-up, the slice's after it (and for a
// negative n).
const worker_step& worker_step_at(int n);
