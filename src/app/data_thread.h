#pragma once
// The worker of the interactive program: it holds the raster layers of the current
// sketch and the optimiser, and runs one numbered step per cycle on a std::thread of
// its own, waiting for the GUI thread's confirmation after each. Steps 0 to 9 extract
// the curve network, step 10 sets up the optimiser, every later step runs one
// optimiser time slice. The batch driver uses it only to hold the layers and the
// optimiser and never runs its loop.

#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <list>
#include <mutex>

#include <QObject>
#include <opencv2/core/mat.hpp>

#include "app/copyable_atomic.h"
#include "graph/curve_network.h"
#include "pipeline/layer.h"
#include "pipeline/recuit.h"
#include "pipeline/region_params.h"

// The worker's own fields of the .graph worker block (data_thread_file.cpp), which Open
// Graph hands over whole; the optimiser's are recuit_state.
struct worker_state {
  int rows = 0;  // rows of the input image (twice the sketch height); set by the loader
  int cols = 0;  // columns of the input image
  // The four values of config/region.conf; set by the owner.
  struct region_params region_params;
  cv::Mat spare_mat_a;    // never filled; stored in .graph files
  cv::Mat spare_mat_b;
  std::list<layer> layers;  // the raster layers, owned
  // Number of the next step to run. Counted by the worker at the end of each step, and
  // read by the GUI thread at any time (whether the extraction has ended): atomic.
  copyable_atomic<int> step{0};
  // The loop ends after the current cycle. Set by the GUI thread under the mutex while
  // a step may run, and tested by the worker without it: atomic, so that the test is no
  // data race.
  copyable_atomic<bool> stop{false};
  // The GUI thread's permission for the next cycle; cleared by the worker without the
  // mutex.
  copyable_atomic<bool> go{false};
};

class data_thread : public QObject, public worker_state {
  Q_OBJECT

 public:
  cv::Mat* input_image;   // borrowed: the input image, one float channel
  cv::Mat* region_image;  // borrowed: the colour region image the steps paint
  recuit optimiser;         // built on the same network
  curve_network* network;   // borrowed: the network the steps build and the optimiser edits
  // A step ran out of memory: the loop ended without counting it, after one last
  // job_end. Set on the worker thread before that signal; the GUI thread clears it.
  bool out_of_memory = false;
  // Tests only: called on the worker thread before the work of each step.
  std::function<void(int step)> before_step;
  std::mutex mtx;           // guards the handshake
  std::condition_variable cv;

  // Builds the optimiser on the network (reads config/recuit.conf).
  data_thread(curve_network* network, cv::Mat* input_image, cv::Mat* region_image, QObject* parent = nullptr);
  ~data_thread() override = default;

  // The thread body: run the step, count it, clear go; leave when stop is set; emit
  // job_end; wait under the mutex until go is set; leave when stop is set; repeat. A
  // step that runs out of memory ends the loop: out_of_memory set, step not counted,
  // job_end emitted (unless stop is set).
  void run();

  // Runs the work of one step without any handshake (the body of a cycle): the step's
  // row of worker_steps.
  void run_step(int n);

  // Empties the layers and every layer_graph of the network (the records stay) and the
  // optimiser's tables, sets the optimiser's iteration counter and the step to 0.
  void reset();

  // The worker block of a .graph file: image size, region parameters, step (three
  // copies), flags, the two spare matrices, the layers and the optimiser state.
  // load expects an empty layer list; it throws graph_format_error on a short or
  // malformed block, on step copies that disagree, on a negative image size or step (or
  // one at the int limit), on a layer box outside the image, on what layer::layer and
  // recuit::read refuse, and on a layer that does not hold what the steps before the
  // stored one leave or holds what a step from it on adds to (check_layer_parts), or
  // whose labels, ink distances or stroke depths lie beyond what those steps index.
  void save(std::ostream& out) const;
  void load(std::istream& in);

  // Takes over what `from` holds of a drawing read beside this one (load, on a worker of
  // its own network): its worker_state and its optimiser's recuit_state, each exchanged
  // whole with this worker's, so that `from` keeps this worker's old layers. The
  // optimiser stays on this worker's network and keeps its own random engine, as a load
  // into this worker leaves them. Neither worker may run.
  void take_loaded_state(data_thread& from);

  // An empty operation that nothing calls.
  void unused() {}

 signals:
  void job_end();
};
