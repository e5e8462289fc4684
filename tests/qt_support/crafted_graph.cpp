/*
 * Builds the bytes of small .graph files for tests. crafted_graph fills a data_thread worker over
 * a network of empty layer graphs and has write_drawing write it into a binary string stream.
 * with_header reads the two header strings of such bytes with read_string under the path limit,
 * changes them through a callback, writes them again with write_string and appends every later
 * byte untouched.
 */
#include "crafted_graph.h"

#include <filesystem>
#include <sstream>

#include <opencv2/core/mat.hpp>

#include "app/data_thread.h"
#include "app/drawing_file.h"
#include "graph/curve_network.h"
#include "io/drawing_limits.h"
#include "io/graph_stream.h"
#include "pipeline/layer.h"
#include "pipeline/load_sketch.h"

namespace qt_test {

std::string crafted_graph(int layer_graphs, int step, int nb_it, const layer* raster, const std::string& image_path,
                          const std::string& stem) {
  curve_network network;
  for (int i = 0; i < layer_graphs; ++i) network.emplace_back();
  cv::Mat input, region;
  data_thread worker(&network, &input, &region, nullptr);
  // The largest image a sketch gives.
  worker.rows = 3072;
  worker.cols = 16384;
  cv::Mat sketch;
  // The existence test keeps load_sketch from being tried on a path that is not there; only a
  // sketch that loads replaces the default size.
  if (std::filesystem::exists(image_path) && load_sketch(image_path.c_str(), &sketch)) {
    worker.rows = sketch.rows;
    worker.cols = sketch.cols;
  }
  worker.step = step;
  worker.optimiser.nb_it = nb_it;
  if (raster) worker.layers.push_back(*raster);
  std::ostringstream out(std::ios::binary);
  write_drawing(out, image_path, stem, network, worker);
  return out.str();
}

namespace {

// The header's two strings (image path, stem) read off `bytes`, changed by `change`, and
// written back before the rest.
template <class Change>
std::string with_header(const std::string& bytes, Change change) {
  std::istringstream in(bytes, std::ios::binary);
  std::string image_path, stem;
  read_string(in, image_path, {max_path_bytes, "the longest path"}, "image path");
  read_string(in, stem, {max_path_bytes, "the longest path"}, "image stem");
  change(image_path, stem);
  std::ostringstream out(std::ios::binary);
  write_string(out, image_path);
  write_string(out, stem);
  // After the two reads tellg is the offset of the first byte past the header, so the rest is
  // copied as it was.
  out << bytes.substr(static_cast<std::size_t>(in.tellg()));
  return out.str();
}

}  // namespace

std::string with_stored_image_path(const std::string& bytes, const std::string& image_path) {
  return with_header(bytes, [&](std::string& path, std::string&) { path = image_path; });
}

std::string with_stored_stem(const std::string& bytes, const std::string& stem) {
  return with_header(bytes, [&](std::string&, std::string& stored) { stored = stem; });
}

}  // namespace qt_test
