#pragma once
// The .graph file of a drawing as the window saves and reopens it: the sketch's path and
// stem, the layer graphs, then the worker block.

#include <istream>
#include <ostream>
#include <string>

#include "graph/curve_network.h"

class data_thread;

// Writes the whole file to `out` (binary).
void write_drawing(std::ostream& out, const std::string& image_path, const std::string& stem,
                   const curve_network& network, const data_thread& worker);

// Reads a whole file from `in` into an empty network and a worker whose layer list is
// empty. Past the optimiser's first slice the optimiser may have changed the curves'
// degrees, which the file keeps only through their fit errors: each curve then takes the
// degree whose refit comes nearest to the error it was saved with. Throws what the
// readers throw (graph_format_error, std::out_of_range, std::length_error).
void read_drawing(std::istream& in, curve_network& network, data_thread& worker, std::string& image_path,
                  std::string& stem);
