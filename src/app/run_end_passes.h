#pragma once
// The passes that end an optimisation run in the window: the junction fits and end slides
// once the last slice is confirmed, and the finishing passes before its result is written.

#include "graph/curve_network.h"

// Under the worker's lock, the worker waiting: every curve at an allowed degree, then
// the junction fits, and on every layer graph in turn its junction fits and two rounds
// of end slides (one lone end, then both).
void fit_run_end(curve_network& network);

// After the run: the curves refitted, the recomputed energy `before` (balance 0.99, mu
// 1e-5), the junction fits with two slides of one lone end, the same energy `after`, and
// the junction fits with both end slides.
void finish_run_passes(curve_network& network, float& before, float& after);
