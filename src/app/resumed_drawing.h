#pragma once
// A drawing saved by Save Graph after a worker step and reopened by Open Graph, without
// the window: the file's bytes, a spoilt copy of them, and the worker resumed at its
// saved step the way Open Graph resumes it. No view is set while it runs, so the
// pipeline takes its built-in settings (one open-stroke pass, no picture at step 8).
// The programs of the fault hunts run it (fuzz/resume_graph resumes a file,
// fuzz/make_graph_seeds writes the files of every step); the app tests too.

#include <functional>
#include <string>
#include <vector>

#include "graph/curve_network.h"

class data_thread;
struct view_settings;

namespace headless {

// The .graph bytes that Save Graph writes of the sketch at `sketch_path` while its worker
// runs: entry k is the file saved with step k stored (steps 0 .. k - 1 have run, k is the
// next), for k = 0 .. last_step. Past step 11 the steps are optimiser slices, as after
// Optimize. `view`, when given, stands for the window's settings during the extraction
// steps that read them (0 to 4: layers, open-stroke passes). The stored image path is
// `sketch_path`.
std::vector<std::string> saved_at_each_step(const std::string& sketch_path, int last_step,
                                            const view_settings* view = nullptr);

// The bytes Save Graph writes of this drawing, with `image_path` and its stem stored.
std::string graph_bytes(const std::string& image_path, const curve_network& network, const data_thread& worker);

// `bytes` read as Open Graph reads them, changed by `spoil`, and written again as Save
// Graph writes them. Reading must succeed.
std::string respoilt(const std::string& bytes, const std::function<void(curve_network&, data_thread&)>& spoil);

// What became of a file opened the way Open Graph opens it.
struct resume_outcome {
  // Why the file is not opened (reopen_drawing's refusal, naming the files); "" when it
  // was opened and resumed.
  std::string refusal;
  bool read = false;    // the reader took the file (any refusal is then the sketch's)
  int saved_step = -1;  // the step stored in the file
  int step = -1;        // the worker's step when the resumed run stopped
  int slices = 0;       // optimiser slices run
  bool run_ended = false;  // the iteration count was reached and the end-of-run passes ran
  std::size_t fragments = 0, curves = 0;  // in the network at the end, over all layer graphs
};

// Opens the .graph file at `path` as Open Graph does (reopen_drawing: the file, its
// sketch from the stored path, the region picture, the refit) and resumes the worker
// headless at the stored step: the extraction steps left, the optimiser's set-up, then,
// as Optimize would, at most `max_slices` optimiser slices, and the end-of-run passes
// when the run reaches its iteration count. Exceptions of the steps themselves
// propagate, as they would end the worker's thread.
resume_outcome resume_graph_file(const std::string& path, int max_slices);

}  // namespace headless
