#pragma once
// What the worker's steps (worker_steps.h) leave in a drawing: for each part of the raster
// layers and of the curve network, how the .graph reader names it, who holds it, and
// whether every drawing holds it once it is made; the step that makes it, and whether that
// step adds to what is there, come from the step table.
//
// The .graph reader holds a stored drawing to these facts (check_layer_parts,
// check_network_parts): it must hold every part that the steps before its step always
// leave, and nothing of a part that a step from its step on adds to.

#include <array>
#include <list>
#include <string>

#include "app/worker_steps.h"
#include "graph/curve_network.h"

struct layer;
struct recuit;

struct step_part {
  drawing_part part;
  const char* name;  // as the refusals name it: "no labels image, which step 1 makes, ..."
  bool of_layer;     // held by every raster layer, else by the network
  // Every drawing holds it once its maker has run: a layer's part in every layer (step 0
  // keeps only layers with ink), layer graphs one per layer, curves in every layer graph
  // that holds fragments, tables for a network that holds fragments. The others depend on
  // the sketch (a drawing without two regions that meet has no boundary pixels).
  bool always;
};

// The parts in the order of drawing_part.
extern const std::array<step_part, 13> step_parts;

const step_part& step_part_of(drawing_part part);

// The step that makes the part (worker_steps: the one that makes it or adds to it).
int made_by(drawing_part part);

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
