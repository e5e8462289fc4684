#include "app/resumed_drawing.h"

#include <sstream>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app/data_thread.h"
#include "app/drawing_file.h"
#include "app/out_of_memory.h"
#include "app/reopened_drawing.h"
#include "app/run_end_passes.h"
#include "app/worker_steps.h"
#include "pipeline/load_sketch.h"
#include "io/output_names.h"
#include "pipeline/region_params.h"
#include "pipeline/view_settings.h"

namespace headless {

namespace {

// The steps that read the window's settings besides the picture of step 8: the layers
// of step 0, the open-stroke passes of step 4.
constexpr int last_step_reading_the_view = step_boundary_pixels;

std::string drawing_bytes(const std::string& image_path, const std::string& stem, const curve_network& network,
                          const data_thread& worker) {
  std::ostringstream out(std::ios::binary);
  write_drawing(out, image_path, stem, network, worker);
  return out.str();
}

// Open Graph's reading. Throws what the reader throws.
void read_drawing_bytes(const std::string& bytes, curve_network& network, data_thread& worker, std::string& image_path,
                  std::string& stem) {
  std::istringstream in(bytes, std::ios::binary);
  read_drawing(in, network, worker, image_path, stem);
}

// One cycle of the worker's loop without the handshake: the step, then the count; and
// what the view's confirmation does to the network after step 9.
void run_one_step(data_thread& worker) {
  worker.run_step(worker.step);
  ++worker.step;
  if (worker.step == step_optimiser_set_up)
    for (layer_graph& lg : *worker.network) lg.fit_joined_curves();
}

// The end of a run as the view makes it once the iteration count is reached.
void end_run(curve_network& network) {
  fit_run_end(network);
  float before = 0, after = 0;
  finish_run_passes(network, before, after);
}

// The resumed drawing as the outcome tells it.
void count_network(const curve_network& network, resume_outcome& outcome) {
  for (const layer_graph& lg : network) {
    outcome.fragments += lg.f_curves.size();
    outcome.curves += lg.curves.size();
  }
}

// The worker resumed headless at its stored step, as the window runs it: the extraction
// steps left, the optimiser's set-up, then, as Optimize would, at most `max_slices`
// slices, and the end-of-run passes when the run reaches its iteration count.
void resume_worker(reopened_drawing& opened, int max_slices, resume_outcome& outcome) {
  data_thread& worker = opened.worker;
  curve_network& network = opened.network;
  while (worker.step < step_set_up_done) run_one_step(worker);
  // Optimize: only a network with fragments runs, and only while iterations are left.
  if (worker.step == step_set_up_done) worker.step = step_first_slice;
  if (holds_fragments(network)) {
    while (outcome.slices < max_slices && worker.optimiser.k < worker.optimiser.nb_it) {
      run_one_step(worker);
      ++outcome.slices;
    }
    if (worker.optimiser.k >= worker.optimiser.nb_it) {
      end_run(network);
      outcome.run_ended = true;
    }
  }
  outcome.step = worker.step;
  count_network(network, outcome);
}

}  // namespace

std::string graph_bytes(const std::string& image_path, const curve_network& network, const data_thread& worker) {
  return drawing_bytes(image_path, image_stem_of(image_path), network, worker);
}

std::vector<std::string> saved_at_each_step(const std::string& sketch_path, int last_step, const view_settings* view) {
  curve_network network;
  cv::Mat input_image, region_image;
  data_thread worker(&network, &input_image, &region_image);
  std::vector<std::string> saved;
  if (!load_sketch(sketch_path.c_str(), &input_image)) return saved;
  worker.rows = input_image.rows;
  worker.cols = input_image.cols;
  worker.region_params = read_region_params();  // as the window's view sets them
  view_settings settings = view ? *view : view_settings();
  for (;;) {
    saved.push_back(drawing_bytes(sketch_path, image_stem_of(sketch_path), network, worker));
    if (worker.step >= last_step) return saved;
    if (worker.step == step_set_up_done) {
      worker.step = step_first_slice;  // Optimize
      continue;
    }
    main_gl_widget = view && worker.step <= last_step_reading_the_view ? &settings : nullptr;
    run_one_step(worker);
    main_gl_widget = nullptr;
  }
}

std::string respoilt(const std::string& bytes, const std::function<void(curve_network&, data_thread&)>& spoil) {
  curve_network network;
  cv::Mat input_image, region_image;
  data_thread worker(&network, &input_image, &region_image);
  std::string image_path, stem;
  read_drawing_bytes(bytes, network, worker, image_path, stem);
  spoil(network, worker);
  return drawing_bytes(image_path, stem, network, worker);
}

resume_outcome resume_graph_file(const std::string& path, int max_slices) {
  resume_outcome outcome;
  reopened_drawing opened;
  // The engine is the worker's own, seeded from the clock: seeded here, for runs that repeat.
  opened.worker.optimiser.gen.seed(1);
  // As Open Graph: memory that runs out while the file and its sketch are read opens nothing.
  reopen_outcome reopened;
  if (!within_memory([&] { reopened = reopen_drawing(path, opened); }))
    reopened.refusal = "Not enough memory to open the graph file " + path + ".";
  outcome.read = reopened.read;
  outcome.refusal = reopened.refusal;
  outcome.saved_step = reopened.read ? int(opened.worker.step) : -1;
  if (!outcome.refusal.empty()) return outcome;
  resume_worker(opened, max_slices, outcome);
  return outcome;
}

}  // namespace headless
