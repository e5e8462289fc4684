// Reading a drawing file as every program opens one (read_drawing_file): the header, the
// layer graphs with their refits, the worker block with its raster layers and the
// optimiser. The files are given, as written by make_graph_seeds (the largest legitimate
// one is a 4000 x 3000 page saved after its optimiser's set-up):
//   VELLUMTRACE_BENCH_GRAPHS="a.graph b.graph" build/graph_read_bench

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core/mat.hpp>

#include "app/blas_threads.h"
#include "app/data_thread.h"
#include "app/drawing_file.h"

namespace {

void read_graph(benchmark::State& state, const std::string& path) {
  use_single_threaded_blas();  // as the programs do at start-up
  for (auto _ : state) {
    curve_network network;
    cv::Mat input, region;
    data_thread worker(&network, &input, &region, nullptr);
    std::string image_path, stem;
    const drawing_file_refusal refused = read_drawing_file(path, network, worker, image_path, stem);
    if (!refused.why.empty()) state.SkipWithError(refused.why.c_str());
    benchmark::DoNotOptimize(network);
  }
}

const int registered = [] {
  const char* graphs = std::getenv("VELLUMTRACE_BENCH_GRAPHS");
  std::istringstream names(graphs ? graphs : "");
  for (std::string path; names >> path;)
    benchmark::RegisterBenchmark(("read_drawing_file/" + path).c_str(), read_graph, path)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
