// Opens a .graph file the way Open Graph does and resumes its worker, without a window,
// at the step the file was saved at: the extraction steps left, the optimiser's set-up
// and a bounded number of optimiser slices (the end-of-run passes when the run ends).
//   resume_graph FILE [SLICES [SKETCH]]   (run from the repository root: reads config/)
// SLICES (default 5) bounds the slices; SKETCH replaces the image path stored in the file.
// Exit status: 0 when it ran, 2 with the reason on standard error when the file is not
// opened (the reader refuses it, or its sketch cannot be read or has changed), 1 on a
// usage error. Anything else (a signal, a sanitizer report, an exception escaping the
// steps) is a fault.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "resumed_drawing.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: resume_graph FILE [SLICES [SKETCH]]" << std::endl;
    return 1;
  }
  const std::string path = argv[1];
  const int slices = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string sketch = argc > 3 ? argv[3] : "";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": cannot open the graph file" << std::endl;
    return 2;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fixtures::resume_outcome outcome =
      fixtures::resume_as_open_graph(bytes, slices, sketch.empty() ? nullptr : &sketch);
  if (!outcome.refusal.empty()) {
    std::cerr << path << ": " << (outcome.read ? "" : "not a readable graph file (") << outcome.refusal
              << (outcome.read ? "" : ")") << std::endl;
    return 2;
  }
  std::cerr << path << ": saved at step " << outcome.saved_step << ", resumed to step " << outcome.step << " with "
            << outcome.slices << " slices" << (outcome.run_ended ? ", run ended" : "") << std::endl;
  return 0;
}
