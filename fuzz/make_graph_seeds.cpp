// Writes the fuzzer's seed corpus: valid .graph files of small drawings, saved right
// after the batch extraction and again after a few annealing iterations, a few small
// crafted files that read whole but give the programs nothing to run on, and copies of
// real files with one fault each.
//   make_graph_seeds FOLDER [SKETCH...]   (run from the repository root: reads config/)
// Each SKETCH given adds its graphs saved after the batch extraction and after 20
// iterations, the files the window saves of it before each extraction step and during the
// optimisation, and copies of some of those with one layer field spoilt.

#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/batch_tests.h"
#include "app/data_thread.h"
#include "app/drawing_file.h"
#include "app/resumed_drawing.h"
#include "graph/curve_network.h"
#include "pipeline/layer.h"
#include "pipeline/recuit.h"
#include "pipeline/region_params.h"
#include "pipeline/view_settings.h"

namespace {

void write_graph(const std::string& path, const curve_network& network, const data_thread& worker,
                 const std::string& sketch = "seed.png", const std::string& stem = "seed") {
  std::ofstream out(path, std::ios::binary);
  write_drawing(out, sketch, stem, network, worker);
  if (!out) std::cerr << "cannot write " << path << std::endl;
}

// Small files that read whole but hold nothing to run on, each with a stored iteration
// count far beyond any schedule: no layer graph, one empty layer graph, one saved during
// the extraction, and a layer box that no window image backs (saved at step 0, whose
// layers the reader asks nothing of: the batch program reads its network as it is).
void write_crafted_graphs(const std::string& folder) {
  layer far_box;
  far_box.ink_pixels = {{1, 1}};
  far_box.min_x = far_box.min_y = 1;
  far_box.width = 16000;
  far_box.height = 3000;
  far_box.margin = 50;
  far_box.offset_x = far_box.offset_y = 49;
  const struct {
    const char* name;
    int layer_graphs, step;
    const layer* raster;
  } crafted[] = {{"no_layer_graph", 0, 12, nullptr},
                 {"empty_layer_graph", 1, 12, nullptr},
                 {"before_the_network", 0, 5, nullptr},
                 {"box_without_window", 1, 0, &far_box}};
  for (const auto& c : crafted) {
    curve_network network;
    for (int i = 0; i < c.layer_graphs; ++i) network.emplace_back();
    cv::Mat input_image, region_image;
    data_thread worker(&network, &input_image, &region_image, nullptr);
    // The largest image a sketch gives.
    worker.rows = 3072;
    worker.cols = 16384;
    worker.step = c.step;
    worker.optimiser.nb_it = 1069646104;
    if (c.raster) worker.layers.push_back(*c.raster);
    write_graph(folder + "/crafted_" + c.name + ".graph", network, worker);
  }
}

// Writes the drawing to FOLDER/spoilt_<name>.graph with `spoil` (true) applied, then
// undoes it (spoil false).
void write_spoilt(const std::string& folder, const std::string& name, const curve_network& network,
                  const data_thread& worker, const std::function<void(bool)>& spoil) {
  spoil(true);
  write_graph(folder + "/spoilt_" + name + ".graph", network, worker);
  spoil(false);
}

// Copies with one optimiser value outside the range of its setting: a dt of 5 (a resumed
// run's temperature grows to infinity) and a lambda of 1e30 (an energy of -2e34).
void write_spoilt_optimisers(const std::string& folder, const std::string& prefix, const curve_network& network,
                             data_thread& worker) {
  recuit& r = worker.optimiser;
  const float dt = r.dt, lambda = r.lambda;
  write_spoilt(folder, prefix + "dt_5", network, worker, [&](bool on) { r.dt = on ? 5.0f : dt; });
  write_spoilt(folder, prefix + "lambda_1e30", network, worker, [&](bool on) { r.lambda = on ? 1e30f : lambda; });
}

// Copies with a stem that is no plain file name (it names the results' folder below the
// output root), with step copies that disagree, and with each region parameter outside
// its range.
void write_spoilt_headers_and_region_values(const std::string& folder, const curve_network& network,
                                            data_thread& worker) {
  for (const auto& [name, stem] : {std::pair{"escaped", "../escaped"}, std::pair{"dots", ".."},
                                   std::pair{"through_a_folder", "a/../../x"}, std::pair{"empty", ""}})
    write_graph(folder + "/spoilt_stem_" + name + ".graph", network, worker, "seed.png", stem);
  {
    std::ostringstream bytes(std::ios::binary), block(std::ios::binary);
    write_drawing(bytes, "seed.png", "seed", network, worker);
    worker.save(block);
    std::string spoilt = bytes.str();
    const int32_t copies[3] = {-5, 2147483647, worker.step};
    std::memcpy(&spoilt[spoilt.size() - block.str().size() + 6 * 4], copies, sizeof copies);
    std::ofstream(folder + "/spoilt_step_copies.graph", std::ios::binary) << spoilt;
  }
  region_params& p = worker.region_params;
  const region_params kept = p;
  const struct {
    const char* name;
    void (*spoil)(region_params&);
  } values[] = {{"least_depth_minus_3", [](region_params& r) { r.least_depth = -3; }},
                {"least_size_minus_40", [](region_params& r) { r.least_size = -40; }},
                {"neck_ratio_1.5", [](region_params& r) { r.neck_ratio = 1.5f; }},
                {"neck_margin_int_min", [](region_params& r) { r.neck_margin = INT_MIN; }},
                {"neck_margin_1073741827", [](region_params& r) { r.neck_margin = 1073741827; }}};
  for (const auto& v : values)
    write_spoilt(folder, std::string("region_") + v.name, network, worker, [&](bool on) {
      if (on)
        v.spoil(p);
      else
        p = kept;
    });
}

// Copies of a real file, each with one fault that no run saves: a coordinate far
// outside the image, a link to the wrong curve, a NaN sample, a layer box at INT_MIN, a
// window image of another size than its box, a sample parameter far outside 0 to 1 (the
// end slide's solve overflows), a negative sample weight and the optimiser values above.
// The reader refuses each; the fuzzer starts from them to reach what lies just beyond
// its checks.
void write_spoilt_graphs(const std::string& folder, curve_network& network, data_thread& worker) {
  layer_graph& lg = network.front();
  f_curve& f = lg.f_curves.front();
  layer& l = worker.layers.front();
  const auto spoilt = [&](const char* name, const std::function<void(bool)>& spoil) {
    write_spoilt(folder, name, network, worker, spoil);
  };
  const glm::vec2 point = f.v_point[0];
  spoilt("far_coordinate", [&](bool on) { f.v_point[0].x = on ? 1778812.6f : point.x; });
  spoilt("nan_sample", [&](bool on) { f.v_point[0].y = on ? std::nanf("") : point.y; });
  std::vector<curve*> curves = f.v_curve;
  spoilt("wrong_link", [&](bool on) { f.v_curve = on ? std::vector<curve*>{&lg.curves.back()} : curves; });
  const int32_t min_x = l.min_x;
  spoilt("int_min_box", [&](bool on) { l.min_x = on ? INT_MIN : min_x; });
  const cv::Mat labels = l.labels;
  spoilt("window_image_size", [&](bool on) { l.labels = on ? labels.rowRange(1, labels.rows).clone() : labels; });
  const std::size_t middle = f.v_t.size() / 2;
  const double t = f.v_t[middle];
  spoilt("parameter_5.7e47", [&](bool on) { f.v_t[middle] = on ? 5.7e47 : t; });
  const float weight = f.v_weight[middle];
  spoilt("weight_minus_1", [&](bool on) { f.v_weight[middle] = on ? -1.0f : weight; });
  write_spoilt_optimisers(folder, "", network, worker);
  write_spoilt_headers_and_region_values(folder, network, worker);
}

// The files that Save Graph writes of a sketch during the window's extraction, saved
// before each step 0 to 11 (stored step k: steps 0 .. k - 1 have run, three open-stroke
// passes at step 4) and in the optimisation, after its first and third slices, named
// <stem>_step<k>.graph. They are what the resume hunt reopens (fuzz/resume_graph).
void write_step_graphs(const std::string& folder, const std::string& sketch, const std::string& stem) {
  view_settings window;
  window.nb_edge_one_node = 3;
  const std::vector<std::string> saved = headless::saved_at_each_step(sketch, 15, &window);
  for (std::size_t step = 0; step < saved.size(); ++step) {
    if (step == 12 || step == 14) continue;  // 12 is 11 moved on by Optimize
    std::ofstream out(folder + "/" + stem + "_step" + std::to_string(step) + ".graph", std::ios::binary);
    out << saved[step];
  }
}

// Copies of the files saved during the extraction, each with one layer field that no run
// saves: the faults that the resumed steps met before the reader refused them (a label
// beyond the per-label tables, a shortened table, a window image missing, pixel-graph
// nodes that index nothing, a negative sample weight). Named
// spoilt_<stem>_step<k>_<fault>.graph.
void write_spoilt_layer_graphs(const std::string& folder, const std::string& sketch, const std::string& stem) {
  using spoil = std::function<void(curve_network&, data_thread&)>;
  const auto first = [](data_thread& w) -> layer& { return w.layers.front(); };
  const auto label_at_centre = [first](int32_t label) {
    return spoil([first, label](curve_network&, data_thread& w) {
      cv::Mat& labels = first(w).labels;
      labels.at<int32_t>(labels.rows / 2, labels.cols / 2) = label;
    });
  };
  const struct {
    int step;
    const char* name;
    spoil change;
  } cases[] = {
      {3, "label_100000", label_at_centre(100000)},
      {3, "label_minus_7", label_at_centre(-7)},
      {3, "short_discarded", [first](curve_network&, data_thread& w) { first(w).v_discarded.pop_back(); }},
      {2, "short_pixel_counts", [first](curve_network&, data_thread& w) { first(w).v_nb_pixel.pop_back(); }},
      {3, "no_labels", [first](curve_network&, data_thread& w) { first(w).labels = cv::Mat(0, 0, CV_32SC1); }},
      {2, "no_labels", [first](curve_network&, data_thread& w) { first(w).labels = cv::Mat(0, 0, CV_32SC1); }},
      {1, "no_ink_distance", [first](curve_network&, data_thread& w) { first(w).ink_dist = cv::Mat(0, 0, CV_32SC1); }},
      {4, "no_stroke_depth",
       [first](curve_network&, data_thread& w) { first(w).stroke_depth = cv::Mat(0, 0, CV_32SC1); }},
      {6, "node_id_beyond_nodes",
       [first](curve_network&, data_thread& w) { first(w).graph.node_of_pixel.begin()->second = 1 << 20; }},
      {7, "negative_sample_weight",
       [first](curve_network&, data_thread& w) { first(w).sample_weight.begin()->second = -1; }},
      // Steps that the stored layers do not reach: resumed, they ran on into a drawing
      // without a curve.
      {3, "stored_as_step_6", [](curve_network&, data_thread& w) { w.step = 6; }},
      {3, "stored_as_step_10", [](curve_network&, data_thread& w) { w.step = 10; }},
  };
  const std::vector<std::string> saved = headless::saved_at_each_step(sketch, 7);
  for (const auto& c : cases) {
    const std::string bytes = headless::respoilt(saved.at(c.step), c.change);
    std::ofstream out(folder + "/spoilt_" + stem + "_step" + std::to_string(c.step) + "_" + c.name + ".graph",
                      std::ios::binary);
    out << bytes;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_graph_seeds FOLDER [SKETCH...]" << std::endl;
    return 1;
  }
  const std::string folder = argv[1];
  const cv::Scalar ink(0);
  cv::Mat ring(40, 40, CV_8UC1, cv::Scalar(255));
  cv::circle(ring, {20, 20}, 12, ink, 2);
  cv::Mat tee(40, 50, CV_8UC1, cv::Scalar(255));
  cv::rectangle(tee, {5, 5}, {44, 34}, ink, 2);
  cv::line(tee, {5, 18}, {44, 18}, ink, 2);
  cv::line(tee, {25, 18}, {25, 34}, ink, 2);
  cv::Mat blank(20, 20, CV_8UC1, cv::Scalar(255));

  const struct {
    const char* name;
    const cv::Mat& sketch;
  } drawings[] = {{"ring", ring}, {"tee", tee}, {"blank", blank}};
  for (const auto& d : drawings) {
    const std::string png = folder + "/" + d.name + ".png";
    cv::imwrite(png, d.sketch);
    cv::Mat input_image, region_image, boundary_image;
    curve_network network;
    data_thread worker(&network, &input_image, &region_image, nullptr);
    if (!extract_batch_network(png, input_image, region_image, boundary_image, network, worker))
      return 1;
    // The tee's layer faults, saved during the extraction, as for the sketches given.
    if (std::string(d.name) == "tee") write_spoilt_layer_graphs(folder, png, d.name);
    std::remove(png.c_str());
    write_graph(folder + "/" + d.name + "_extracted.graph", network, worker);
    worker.optimiser.read_config_v2(0.5f, 0.9f);
    for (int i = 0; i < 20 && worker.optimiser.k < worker.optimiser.nb_it; ++i) {
      worker.optimiser.step_batch();
      ++worker.optimiser.k;
    }
    write_graph(folder + "/" + d.name + "_optimised.graph", network, worker);
    if (std::string(d.name) == "tee") write_spoilt_graphs(folder, network, worker);
    // The blank's file is small (240 bytes): a fuzzer run with a -max_len that cuts the
    // other files short still takes it whole, optimiser block and all.
    if (std::string(d.name) == "blank") write_spoilt_optimisers(folder, "blank_", network, worker);
  }
  write_crafted_graphs(folder);
  // Graphs of the sketches given, named by their stems and storing their paths, for the
  // mutation hunts.
  for (int i = 2; i < argc; ++i) {
    std::string stem = argv[i];
    stem = stem.substr(stem.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    cv::Mat input_image, region_image, boundary_image;
    curve_network network;
    data_thread worker(&network, &input_image, &region_image, nullptr);
    if (!extract_batch_network(argv[i], input_image, region_image, boundary_image, network, worker)) return 1;
    write_graph(folder + "/" + stem + "_extracted.graph", network, worker, argv[i], stem);
    worker.optimiser.read_config_v2(0.25f, 0.9f);
    for (int k = 0; k < 20 && worker.optimiser.k < worker.optimiser.nb_it; ++k) {
      worker.optimiser.step_batch();
      ++worker.optimiser.k;
    }
    write_graph(folder + "/" + stem + "_optimised.graph", network, worker, argv[i], stem);
    write_step_graphs(folder, argv[i], stem);
    write_spoilt_layer_graphs(folder, argv[i], stem);
  }
  return 0;
}
