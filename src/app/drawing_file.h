#pragma once
// The .graph file of a drawing as the window saves and reopens it: the sketch's path and
// stem, the layer graphs, then the worker block. Every program reads it here, and checks
// here the sketch it names.

#include <istream>
#include <list>
#include <ostream>
#include <string>

#include <opencv2/core/mat.hpp>

#include "graph/curve_network.h"
#include "pipeline/layer.h"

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

// Why a drawing file was not read, for the caller's message, which names the file.
struct drawing_file_refusal {
  bool opened = false;  // the file was opened: `why` is the reader's refusal or a read error
  std::string why;      // empty when the file was read whole
};

// Reads the .graph file at `path` with read_drawing. The file is opened as input_file
// opens it ("a graph file": a FIFO, device, socket or folder is refused before anything
// is read), and a read error is a refusal ("it cannot be read: Input/output error"), and
// so is a failure to get memory while it is read ("there is not enough memory left to
// read it"): the reader holds every count to what the drawing can hold before it
// allocates anything, so only a file as large as memory gets that far.
drawing_file_refusal read_drawing_file(const std::string& path, curve_network& network, data_thread& worker,
                                       std::string& image_path, std::string& stem);

// What the sketch that a drawing file names is now.
enum class saved_sketch { same, missing, unreadable, changed };

// Loads the sketch at `image_path` into `image` (load_sketch, which refuses what is no
// regular image file) and holds it to what the drawing of rows x cols with these raster
// layers was made on (saved_sketch_change: its size, and the pixels its extraction took
// for ink, under the ink threshold of config/color_thresh.conf). `why` gets the reason,
// which the caller says: no_such_file when nothing can be at the path (no file there, or
// a path through a file), load_sketch's, or the change. Every program that reads a
// drawing file asks here; only the batch program, which needs no sketch, goes on without
// a missing one.
saved_sketch reload_saved_sketch(const std::string& image_path, int rows, int cols, const std::list<layer>& layers,
                                 cv::Mat& image, std::string& why);
