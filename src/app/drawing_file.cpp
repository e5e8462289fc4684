#include "app/drawing_file.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

#include "app/data_thread.h"
#include "app/out_of_memory.h"
#include "app/saved_degrees.h"
#include "app/step_parts.h"
#include "app/worker_steps.h"
#include "io/drawing_limits.h"
#include "io/graph_stream.h"
#include "io/input_file.h"
#include "io/output_names.h"
#include "pipeline/extract_layers.h"
#include "pipeline/load_sketch.h"
#include "pipeline/saved_sketch_check.h"

namespace {

const char* const out_of_memory_reason = "there is not enough memory left to read it";

// The stem names the folder of the results below the output root and the files in it.
void check_stem(const std::string& stem) {
  const std::string why = image_stem_refusal(stem);
  if (!why.empty()) throw graph_format_error("image stem " + quoted_stem(stem) + why);
}

// Reads layer graph `index`; a refusal says which one (a drawing of separate layers has
// several).
const layer_graph& read_layer_graph(std::istream& in, curve_network& network, std::vector<double>& saved_errors,
                                    std::uint64_t index) {
  const std::string which = " (layer graph " + std::to_string(index) + ")";
  try {
    return network.emplace_back(in, saved_errors);
  } catch (const graph_format_error& e) {
    throw graph_format_error(e.what() + which);
  } catch (const std::out_of_range& e) {
    throw std::out_of_range(e.what() + which);
  }
}

// The layer graphs, one per raster layer: as many as its image can hold ink components,
// the largest sketch's until a layer graph names the image.
void read_layer_graphs(std::istream& in, curve_network& network, std::vector<std::vector<double>>& saved_errors) {
  const std::uint64_t nb_layer = read_count(in);
  const auto what = [] { return std::string("layer graph count"); };
  check_limit(nb_layer, layers_of_largest_image(), what);
  for (std::uint64_t i = 0; i < nb_layer; ++i) {
    const layer_graph& lg = read_layer_graph(in, network, saved_errors.emplace_back(), i);
    if (lg.height > 0 && lg.width > 0) check_limit(nb_layer, layers_of_image(lg.height, lg.width), what);
  }
}

}  // namespace

void write_drawing(std::ostream& out, const std::string& image_path, const std::string& stem,
                   const curve_network& network, const data_thread& worker) {
  write_string(out, image_path);
  write_string(out, stem);
  write_count(out, network.size());
  for (const layer_graph& lg : network) lg.write(out);
  worker.save(out);
}

void read_drawing(std::istream& in, curve_network& network, data_thread& worker, std::string& image_path,
                  std::string& stem) {
  const count_limit path_bytes{max_path_bytes, "the longest a path can be"};
  read_string(in, image_path, path_bytes, "image path");
  // A stem up to a path's length is read, so that the refusal of one too long for the
  // pictures' names can show it.
  read_string(in, stem, path_bytes, "image stem");
  check_stem(stem);
  std::vector<std::vector<double>> saved_errors;
  read_layer_graphs(in, network, saved_errors);
  worker.load(in);
  check_network_parts(network, worker.layers, worker.optimiser, worker.step);
  if (worker.step > step_set_up_done) {
    auto errors = saved_errors.begin();
    for (layer_graph& lg : network) restore_saved_degrees(lg, *errors++);
  }
}

drawing_file_refusal read_drawing_file(const std::string& path, curve_network& network, data_thread& worker,
                                       std::string& image_path, std::string& stem) {
  input_file file(path, "a graph file");
  if (!file.is_open()) return {false, file.error()};
  try {
    read_drawing(file.in(), network, worker, image_path, stem);
  } catch (const std::exception& e) {
    // Every count is held to what the drawing can hold before it is allocated: memory
    // that still runs out is the file's to refuse, not the program's to die of.
    if (is_out_of_memory(e)) return {true, out_of_memory_reason};
    // A read error ends the bytes early: the reader's refusal says only that.
    return {true, file.error().empty() ? e.what() : file.error()};
  }
  return {true, {}};
}

saved_sketch reload_saved_sketch(const std::string& image_path, int rows, int cols, const std::list<layer>& layers,
                                 cv::Mat& image, std::string& why) {
  // Nothing at the path is no fault of the file: the batch program goes on without a word.
  // A path that cannot be followed (a loop of links, a name too long) is no missing file:
  // load_sketch says what is wrong with it.
  struct stat st;
  if (::stat(image_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    image.release();
    why = no_such_file;
    return saved_sketch::missing;
  }
  if (!load_sketch(image_path.c_str(), &image, &why)) return saved_sketch::unreadable;
  why = saved_sketch_change(image, rows, cols, layers, read_ink_threshold());
  return why.empty() ? saved_sketch::same : saved_sketch::changed;
}
