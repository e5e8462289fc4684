#pragma once
// The .graph file of a drawing as the window saves and reopens it: the sketch's path and
// stem, the layer graphs, then the worker block. Every program reads it here.

#include <istream>
#include <ostream>
#include <string>

#include "graph/curve_network.h"

class data_thread;

// Writes the whole file to `out` (binary).
void write_drawing(std::ostream& out, const std::string& image_path, const std::string& stem,
                   const curve_network& network, const data_thread& worker);

// Reads a whole file from `in` into an empty network and a worker built on it whose layer
// list is empty. Past the optimiser's first slice the optimiser may have changed the
// curves' degrees, which the file keeps only through their fit errors: each curve then
// takes the degree whose refit comes nearest to the error it was saved with. Throws what
// the readers throw (graph_format_error, std::out_of_range, std::length_error), a refusal
// of a layer graph's record naming the layer graph; also graph_format_error for a stem
// that is not a plain file name (image_stem_refusal) and for a network that the stored
// step does not reach or goes past (check_network_parts). What was read stays in the
// network and the worker.
void read_drawing(std::istream& in, curve_network& network, data_thread& worker, std::string& image_path,
                  std::string& stem);
