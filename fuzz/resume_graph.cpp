// Opens a .graph file the way Open Graph does and resumes its worker, without a window,
// at the step the file was saved at: the extraction steps left, the optimiser's set-up
// and a bounded number of optimiser slices (the end-of-run passes when the run ends).
//   resume_graph FILE [SLICES]   (run from the repository root: reads config/)
// SLICES (default 5) bounds the slices. The sketch is the one the file names, found as
// the window finds it (a relative path from the working folder).
// Exit status: 0 when it ran, 2 with the reason on standard error when the file is not
// opened (it cannot be read, the reader refuses it, or its sketch cannot be read or has
// changed), 1 on a usage error. Anything else (a signal, a sanitizer report, an exception
// escaping the steps) is a fault.

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/blas_threads.h"
#include "app/resumed_drawing.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: resume_graph FILE [SLICES]" << std::endl;
    return 1;
  }
  // As the window and the batch program: an OpenBLAS pool would only spin, and within an
  // address space limit its threads retry their buffers for ever.
  use_single_threaded_blas();
  const std::string path = argv[1];
  const int slices = argc > 2 ? std::atoi(argv[2]) : 5;
  const headless::resume_outcome outcome = headless::resume_graph_file(path, slices);
  if (!outcome.refusal.empty()) {
    std::cerr << outcome.refusal << std::endl;
    return 2;
  }
  std::cerr << path << ": saved at step " << outcome.saved_step << ", resumed to step " << outcome.step << " with "
            << outcome.slices << " slices" << (outcome.run_ended ? ", run ended" : "") << std::endl;
  return 0;
}
