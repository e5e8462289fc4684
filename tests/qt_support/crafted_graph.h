#pragma once
// Small .graph files written by hand, for the refusals of what a file can hold.

#include <string>

struct layer;

namespace qt_test {

// The bytes of a .graph file naming the sketch `image_path` (stem `stem`): `layer_graphs`
// empty layer graphs, the worker at `step` with the optimiser's stored count nb_it, and
// the raster layer `raster` if given. The worker's image is the sketch's input image when
// the sketch can be read now, else the largest a sketch gives, 16384 x 3072 pixels.
std::string crafted_graph(int layer_graphs, int step, int nb_it, const layer* raster = nullptr,
                          const std::string& image_path = "in/crafted.png", const std::string& stem = "crafted");

// The bytes of a .graph file with another image path or stem stored in its header; the
// rest stays byte for byte.
std::string with_stored_image_path(const std::string& bytes, const std::string& image_path);
std::string with_stored_stem(const std::string& bytes, const std::string& stem);

}  // namespace qt_test
