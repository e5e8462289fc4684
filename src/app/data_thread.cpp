#include "app/data_thread.h"

#include <utility>

#include "app/out_of_memory.h"
#include "app/queued_signal_order.h"
#include "app/worker_steps.h"

data_thread::data_thread(curve_network* network, cv::Mat* input_image, cv::Mat* region_image, QObject* parent)
    : QObject(parent), input_image(input_image), region_image(region_image), optimiser(network), network(network) {}

void data_thread::run() {
  // Waits here while the GUI thread still holds the mutex.
  { std::lock_guard<std::mutex> lock(mtx); }
  for (;;) {
    // The GUI thread tells the user; the program goes on with the drawing as it was shown.
    if (!within_memory([this] {
          if (before_step) before_step(step);
          run_step(step);
        })) {
      out_of_memory = true;
      go = false;
      before_queued_signal(this);
      if (!stop) emit job_end();
      return;
    }
    ++step;
    go = false;
    if (stop) return;
    before_queued_signal(this);
    emit job_end();
    {
      std::unique_lock<std::mutex> lock(mtx);
      cv.wait(lock, [this] { return go.load(); });
    }
    if (stop) return;
  }
}

void data_thread::run_step(int n) { worker_step_at(n).run(*this); }

void data_thread::take_loaded_state(data_thread& from) {
  std::swap(static_cast<worker_state&>(*this), static_cast<worker_state&>(from));
  std::swap(static_cast<recuit_state&>(optimiser), static_cast<recuit_state&>(from.optimiser));
  out_of_memory = false;
}

void data_thread::reset() {
  layers.clear();
  for (layer_graph& lg : *network) lg.clear();
  // The tables describe the last drawing's fragments until the next set-up; a file saved
  // before that must read back, so they go with the network (empty: never set up).
  optimiser.cumulative_fcurves.clear();
  optimiser.k = 0;
  step = step_ink_layers;
  out_of_memory = false;
}
