#include "app/step_parts.h"

#include <stdexcept>

#include "io/graph_stream.h"
#include "pipeline/layer.h"
#include "pipeline/recuit.h"

namespace {

using p = drawing_part;

}  // namespace

// part, name, of a layer, always
const std::array<step_part, 13> step_parts = {{
    {p::ink,              "ink pixels",               true,  true},
    {p::ink_distance,     "ink distance image",       true,  true},
    {p::labels,           "labels image",             true,  true},
    {p::label_tables,     "per-label tables",         true,  true},
    {p::stroke_depth,     "stroke depth image",       true,  true},
    {p::region_mask,      "region mask image",        true,  true},
    {p::growth_rings,     "growth rings",             true,  true},
    {p::boundary_pixels,  "edge and junction pixels", true,  false},
    {p::pixel_graph,      "nodes and edges",          true,  false},
    {p::sample_weights,   "sample weights",           true,  false},
    {p::layer_graphs,     "layer graphs",             false, true},
    {p::curves,           "curves and connections",   false, true},
    {p::optimiser_tables, "optimiser tables",         false, true},
}};

const step_part& step_part_of(drawing_part part) {
  for (const step_part& s : step_parts)
    if (s.part == part) return s;
  throw std::logic_error("drawing part missing from step_parts");
}

int made_by(drawing_part part) {
  for (const worker_step& s : worker_steps)
    if (holds_part(s.makes | s.adds_to, part)) return s.number;
  throw std::logic_error("drawing part that no step makes");
}

bool layer_holds(const layer& l, drawing_part part) {
  const pixel_graph& g = l.graph;
  switch (part) {
    case p::ink: return !l.ink_pixels.empty();
    case p::ink_distance: return !l.ink_dist.empty();
    case p::labels: return !l.labels.empty();
    case p::label_tables:
      return !l.v_peak.empty() || !l.v_max_ink_dist.empty() || !l.v_nb_pixel.empty() || !l.v_color.empty() ||
             !l.v_discarded.empty();
    case p::stroke_depth: return !l.stroke_depth.empty();
    case p::region_mask: return !l.region_mask.empty();
    case p::growth_rings: return !l.grow_level.empty();
    case p::boundary_pixels:
      return !g.edge_pixels.empty() || !g.junction_pixels.empty() || !g.edge_pixels_by_pair.empty() ||
             !g.junction_pixels_by_pair.empty() || !l.traced_pixels.empty();
    case p::pixel_graph:
      return !g.node_of_pixel.empty() || !g.edge_of_pixel.empty() || !g.nodes_of_edge.empty() ||
             !g.edges_of_node.empty() || !g.edges_of_pair.empty() || !g.v_node_centroid.empty() ||
             !g.v_node_pixel.empty() || !g.v_node_color.empty();
    default: return false;
  }
}

namespace {

// Its maker adds to what is there: a drawing at a step after the part was last emptied,
// up to its maker, holds none of it (what it held would stay beside what the maker adds).
bool filled_in_place(drawing_part part) { return holds_part(worker_steps[made_by(part)].adds_to, part); }

// The step at or before the part's maker that starts it empty: step 0 makes the layers
// anew, and the network's build empties every layer graph.
int emptied_by(const step_part& s) { return s.of_layer ? step_ink_layers : step_network_build; }

// Whether a drawing at `step` must hold the part: its maker has run.
bool made_before(const step_part& s, int step) { return step > made_by(s.part); }

// Whether a drawing at `step` must hold none of it: its maker is still to run and adds to it.
bool filled_later(const step_part& s, int step) {
  return filled_in_place(s.part) && step > emptied_by(s) && step <= made_by(s.part);
}

std::string saved_at(const char* what, int step) {
  return std::string(" in ") + what + " saved at worker step " + std::to_string(step);
}

[[noreturn]] void refuse_missing(const step_part& s, const std::string& where) {
  throw graph_format_error("no " + std::string(s.name) + ", which step " + std::to_string(made_by(s.part)) + " makes," +
                           where);
}

[[noreturn]] void refuse_early(const step_part& s, const std::string& where) {
  throw graph_format_error(std::string(s.name) + " before step " + std::to_string(made_by(s.part)) + " makes them," +
                           where);
}

}  // namespace

void check_layer_parts(const layer& l, int step) {
  if (step <= step_ink_layers) return;
  for (const step_part& s : step_parts) {
    if (!s.of_layer) continue;
    const bool holds = layer_holds(l, s.part);
    if (s.always && made_before(s, step) && !holds) refuse_missing(s, saved_at("a layer", step));
    if (filled_later(s, step) && holds) refuse_early(s, saved_at("a layer", step));
  }
}

void check_network_parts(const curve_network& network, const std::list<layer>& layers, const recuit& optimiser,
                         int step) {
  const std::string where = saved_at("a drawing", step);
  const step_part& graphs = step_part_of(p::layer_graphs);
  // The build makes one layer graph per raster layer (a file may hold more, empty ones).
  if (made_before(graphs, step) && network.size() < layers.size())
    throw graph_format_error(std::to_string(network.size()) + " layer graphs for " + std::to_string(layers.size()) +
                             " raster layers, of which step " + std::to_string(made_by(graphs.part)) +
                             " makes one each," + where);
  const step_part& curves = step_part_of(p::curves);
  std::size_t i = 0;
  for (const layer_graph& lg : network) {
    const std::string in_graph =
        " in layer graph " + std::to_string(i++) + " of a drawing saved at worker step " + std::to_string(step);
    const bool linked = !lg.curves.empty() || !lg.nconnections.empty();
    if (made_before(curves, step) && ((!lg.f_curves.empty() && lg.curves.empty()) ||
                                      (!lg.frag_conns.empty() && lg.nconnections.empty())))
      refuse_missing(curves, in_graph);
    if (filled_later(curves, step) && linked) refuse_early(curves, in_graph);
  }
  const step_part& tables = step_part_of(p::optimiser_tables);
  if (made_before(tables, step) && holds_fragments(network) && optimiser.cumulative_fcurves.empty())
    refuse_missing(tables, where);
}
