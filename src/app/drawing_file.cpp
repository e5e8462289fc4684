#include "app/drawing_file.h"

#include <cstdint>
#include <vector>

#include "app/data_thread.h"
#include "app/saved_degrees.h"
#include "io/graph_stream.h"

namespace {

// The step the worker waits at after the optimiser's set-up; the slices come after it.
constexpr int set_up_done = 11;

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
  read_string(in, image_path);
  read_string(in, stem);
  const std::uint64_t nb_layer = read_count(in);
  std::vector<std::vector<double>> saved_errors;
  for (std::uint64_t i = 0; i < nb_layer; ++i) network.emplace_back(in, saved_errors.emplace_back());
  worker.load(in);
  if (worker.step > set_up_done) {
    auto errors = saved_errors.begin();
    for (layer_graph& lg : network) restore_saved_degrees(lg, *errors++);
  }
}
