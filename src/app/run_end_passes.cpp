/*
 * Closes a run on each layer graph of a curve network with junction fits and lone-end slides; the
 * finishing passes also record the network's energy around those slides.
 */
#include "app/run_end_passes.h"

#include "pipeline/allowed_degrees.h"

void fit_run_end(curve_network& network) {
  refit_at_allowed_degrees(network);  // a box unticked after the last slice
  for (layer_graph& lg : network) lg.fit_joined_curves();
  for (layer_graph& lg : network) {
    lg.fit_joined_curves();
    lg.slide_one_lone_end();
    lg.slide_both_lone_ends();
    lg.slide_one_lone_end();
    lg.slide_both_lone_ends();
  }
}

void finish_run_passes(curve_network& network, float& before, float& after) {
  for (layer_graph& lg : network) lg.refit_curves();
  // Same arguments as the second read, so before and after differ only by the passes between them.
  before = network.energy_recomputed(0.99f, 1e-5f);
  for (layer_graph& lg : network) {
    lg.fit_joined_curves();
    lg.slide_one_lone_end();
    lg.slide_one_lone_end();
  }
  after = network.energy_recomputed(0.99f, 1e-5f);
  for (layer_graph& lg : network) lg.fit_and_slide_ends();
}
