#pragma once
// What the worker's steps (data_thread.h) leave in a drawing: for each part of the raster
// layers and of the curve network, the step that makes it, the steps that read it, and
// whether its maker adds to what is there. A drawing whose worker stands at step s has
// run steps 0 .. s - 1 and runs s next; a .graph file stores that s.
//
// The .graph reader holds a stored drawing to this table (check_layer_parts,
// check_network_parts): it must hold every part that the steps before s always leave,
// and nothing of a part that a step from s on adds to. The step machine can check the
// inputs of the step it is about to run against the same table.

#include <array>
#include <list>
#include <string>

#include "graph/curve_network.h"

struct layer;
struct recuit;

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

// Steps past the set-up are the optimiser's slices: a part that every later step reads.
constexpr int every_later_step = 1 << 30;

struct step_part {
  drawing_part part;
  const char* name;     // as the refusals name it: "no labels image, which step 1 makes, ..."
  bool of_layer;        // held by every raster layer, else by the network
  int made_by;          // the step that makes it
  int first_reader;     // the first step after made_by that reads it
  int last_reader;      // the last step that reads it (every_later_step: every one)
  // The step that starts it afresh at or before made_by (0 for a layer's parts: step 0
  // makes the layers anew; 7 for the network's: it empties every layer graph).
  int renewed_by;
  // Its maker adds to what is there: a drawing at a step from renewed_by + 1 to made_by
  // holds none of it (what it held would stay beside what the maker adds).
  bool filled_in_place;
  // Every drawing holds it once its maker has run: a layer's part in every layer (step 0
  // keeps only layers with ink), layer graphs one per layer, curves in every layer graph
  // that holds fragments, tables for a network that holds fragments. The others depend on
  // the sketch (a drawing without two regions that meet has no boundary pixels).
  bool always;
};

// The parts in the order above.
extern const std::array<step_part, 13> step_parts;

const step_part& step_part_of(drawing_part part);

// Whether the layer holds any of the part (a layer's part only).
bool layer_holds(const layer& l, drawing_part part);

// Throws graph_format_error naming the part and the step when the layer, stored with
// the worker at `step`, lacks a layer part that the steps before always leave or holds
// one that a step from `step` on adds to. Step 0 makes the layers anew: nothing is
// required of them then.
void check_layer_parts(const layer& l, int step);

// The same for the network's parts, against the raster layers and the optimiser stored
// with it.
void check_network_parts(const curve_network& network, const std::list<layer>& layers, const recuit& optimiser,
                         int step);
