#pragma once
// Open Graph's reopening of a drawing, beside whatever drawing is shown and without Qt:
// the window and the resume program of the fault hunts both open a .graph file here.

#include <string>

#include <opencv2/core/mat.hpp>

#include "app/data_thread.h"
#include "graph/curve_network.h"

// A drawing read from its .graph file, ready to be shown and resumed: nothing in it
// belongs to the drawing shown.
struct reopened_drawing {
  curve_network network;  // the file's layer graphs, refitted at their junctions
  cv::Mat input_image;    // the sketch the file names, as load_sketch gives it
  // What the resumed extraction paints into: a blank picture for a drawing saved before
  // its regions were shown, else none (past that step nothing shows it any more).
  cv::Mat region_image;
  data_thread worker{&network, &input_image, &region_image};  // the file's worker block
  std::string image_path, stem;  // as the file stores them
};

struct reopen_outcome {
  bool read = false;    // the file was read whole: a refusal is then its sketch's
  std::string refusal;  // why it opens nothing, naming the files; empty when it opened
};

// Opens the .graph file at `path` into `opened`:
//   1. reads the file (read_drawing_file): "Cannot open the graph file P: <why>.",
//      "Cannot read the graph file P (<why>).";
//   2. loads its sketch again and holds it to the drawing (reload_saved_sketch): "Cannot
//      read the image X of the graph file P: <why>.", "The sketch X of the graph file P
//      has changed since the drawing was saved: <change>.";
//   3. makes its region picture;
//   4. refits the curves at their junctions, reading none of the view's constraint sets
//      (a running drawing writes those; the reopened one opens with none).
// A failure to get memory while the file is read is its refusal (step 1); one later is
// thrown on.
reopen_outcome reopen_drawing(const std::string& path, reopened_drawing& opened);
