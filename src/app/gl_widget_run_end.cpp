// The end of a run: a run that reaches its iteration count (the finishing passes and the
// result files), a reopened run that had ended, and a run whose worker step ran out of
// memory (its drawing then held).
#include "app/gl_widget.h"

#include <cmath>
#include <iostream>

#include <QPushButton>

#include "app/out_of_memory.h"
#include "app/run_end_passes.h"
#include "app/worker_steps.h"
#include "io/output_names.h"
#include "io/svg_pictures.h"
#include "pipeline/extract_layers.h"

// Under the worker's mutex, the worker waiting.
void gl_widget::end_run_under_lock() {
  fit_run_end(network);
  show_refined_curves();
  worker.stop = true;
  network.write_recuit_end("");
  print_fit_statistics();
}

void gl_widget::print_fit_statistics() const {
  float sum = 0, sum_sqrt = 0;
  std::size_t nb_curve = 0;
  for (const layer_graph& lg : network) {
    for (const curve& c : lg.curves) {
      ++nb_curve;
      const float e = static_cast<float>(c.mean_error);
      if (!std::isfinite(e)) continue;
      sum += e;
      const float r = std::sqrt(e);
      if (std::isfinite(r)) sum_sqrt += r;
    }
  }
  const float n = static_cast<float>(nb_curve);
  std::cout << "U_data=" << sum << " with /nb_curve: " << sum / n << std::endl;
  std::cout << "U_data_sqrt=" << sum_sqrt << " with /nb_curve: " << sum_sqrt / n << std::endl;
}

// A drawing reopened after its run had ended: that end, passes and result files, runs
// now, on this thread (there is no worker to hold).
void gl_widget::end_finished_run(const std::string& preface) {
  end_run_under_lock();
  updateGL();
  std::string why;
  const bool written = finish_run(why);
  show_status(preface + run_end_note("The run had reached its last iteration", written, why));
}

// Where the result went, and that it holds no curve when it holds none: an empty picture
// is not announced as a result.
std::string gl_widget::run_end_note(const std::string& opening, bool written, const std::string& why) const {
  const std::string path = result_svg_path();
  if (!written) return opening + ", but its result could not be written to " + path + ": " + why + ".";
  if (holds_curves(network)) return opening + ": its result is written to " + path + ".";
  if (network.empty()) return opening + " with no curve: no result is written to " + path + ".";
  return opening + ": its result is written to " + path + "; it holds no curve.";
}

std::string gl_widget::result_svg_path() const {
  return output_root + image_stem + "/" + image_stem + "_bezier_end.svg";
}

// After the worker was released with stop set.
bool gl_widget::finish_run(std::string& why) {
  if (optimize_button != nullptr) optimize_button->setText("Optimize");
  float e1 = 0, e2 = 0;
  finish_run_passes(network, e1, e2);
  std::cout << "energy : " << e1 << " " << e2 << std::endl;
  const bool written = write_curves_svg(network, result_svg_path(), false, &why);
  for (std::thread& t : threads) t.join();
  print_energy_and_curve_count();
  threads.clear();
  worker_released_ = false;
  run_end_done_ = true;
  return written;
}

bool gl_widget::drawing_held() {
  if (memory_failure_.empty()) return false;
  show_status("This drawing ran out of memory and is held: open a smaller sketch, or close other programs and open it again.");
  return true;
}

void gl_widget::end_step_out_of_memory() {
  const int failed_step = worker.step;
  worker.out_of_memory = false;
  holding_for_save_ = false;
  join_worker_threads();
  paused = false;
  if (optimize_button != nullptr) optimize_button->setText("Optimize");
  // Nothing goes on with the held drawing: its raster layers, the largest part, go now,
  // so that the next drawing has their room. The view draws from its own buffers.
  worker.layers.clear();
  region_image.release();
  const std::string stage = failed_step <= step_network_link        ? "extraction step " + std::to_string(failed_step)
                            : failed_step == step_optimiser_set_up ? "the optimiser's set-up"
                                                                   : "the optimisation";
  // Most of the page taken for ink is the usual reason; its advice names a threshold.
  std::string advice;
  within_memory([&] { advice = mostly_ink_advice(input_image, read_ink_threshold(), image_path); });
  memory_failure_ = "Not enough memory to trace the sketch " + image_path + " (" + stage + ")." +
                    (advice.empty() ? "" : "\n" + advice + ".") +
                    "\nThe run is stopped and the view keeps what it showed; open a smaller sketch, or close "
                    "other programs and open this one again.";
  show_problem(memory_failure_);
}
