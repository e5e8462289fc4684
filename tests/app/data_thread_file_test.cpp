// The worker block as Open Graph uses it: the worker resumes at the step the file was
// saved at, and its extraction steps read the raster layers the file holds.

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "app/batch_tests.h"
#include "app/batch_entry.h"
#include "app/data_thread.h"
#include "app/drawing_file.h"
#include "app/resumed_drawing.h"
#include "batch_work_folder.h"
#include "io/graph_stream.h"
#include "pipeline/region_params.h"
#include "pipeline/view_settings.h"
#include "qt_support/crafted_graph.h"
#include "support/sketch_fixtures.h"
#include "support/special_files.h"

namespace {

const std::string house = VELLUMTRACE_SOURCE_DIR "/examples/house.png";

// The house drawn in the window, saved before each step up to the optimiser's set-up.
const std::vector<std::string>& house_saved_at_each_step() {
  static const std::vector<std::string> saved = [] {
    testing::internal::CaptureStdout();
    std::vector<std::string> s = headless::saved_at_each_step(house, 11);
    testing::internal::GetCapturedStdout();
    return s;
  }();
  return saved;
}

// A file holding `bytes`, written to a temporary file, opened and resumed as Open Graph does.
headless::resume_outcome resume_as_open_graph(const std::string& bytes, int max_slices) {
  static int made = 0;
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("resumed_" + std::to_string(::getpid()) + "_" + std::to_string(made++) + ".graph");
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const headless::resume_outcome outcome = headless::resume_graph_file(path.string(), max_slices);
  std::filesystem::remove(path);
  return outcome;
}

layer& first_layer(data_thread& w) { return w.layers.front(); }

void set_label_at_centre(data_thread& w, int32_t label) {
  cv::Mat& labels = first_layer(w).labels;
  labels.at<int32_t>(labels.rows / 2, labels.cols / 2) = label;
}

// Every layer field that a step resumed by Open Graph reads, spoilt as no run saves it:
// the file is refused when it is read, naming the field, before any step runs on it.
// Without the reader's refusal the resumed steps read outside the tables (the region
// growth, the region labelling and split, the graph distance, the node step), end the
// worker through an OpenCV assertion, or give the fits negative weights.
TEST(ResumedDrawing, LayerFieldsThatNoRunSavesAreRefusedBeforeTheStepsReadThem) {
  struct Case {
    int step;  // the stored step: the resumed worker runs it first
    const char* what;
    std::function<void(data_thread&)> spoil;
    const char* said;
  };
  const Case cases[] = {
      {3, "a label of 100000", [](data_thread& w) { set_label_at_centre(w, 100000); },
       "region label 100000 at window pixel"},
      {3, "a label of -7", [](data_thread& w) { set_label_at_centre(w, -7); }, "region label -7 at window pixel"},
      {3, "a shortened discarded-flag table", [](data_thread& w) { first_layer(w).v_discarded.pop_back(); },
       "per-label tables of different lengths"},
      {2, "a shortened pixel-count table", [](data_thread& w) { first_layer(w).v_nb_pixel.pop_back(); },
       "per-label tables of different lengths"},
      {2, "a longer colour table", [](data_thread& w) { first_layer(w).v_color.emplace_back(1, 2, 3); },
       "per-label tables of different lengths"},
      {2, "an ink distance beyond the window",
       [](data_thread& w) {
         cv::Mat& d = first_layer(w).ink_dist;
         d.at<int32_t>(d.rows / 2, d.cols / 2) = 1 << 30;
       },
       "ink distance 1073741824 at window pixel"},
      {4, "a stroke depth below -1",
       [](data_thread& w) {
         cv::Mat& s = first_layer(w).stroke_depth;
         s.at<int32_t>(s.rows / 2, s.cols / 2) = -2;
       },
       "stroke depth -2 at window pixel"},
      {3, "no labels image", [](data_thread& w) { first_layer(w).labels = cv::Mat(0, 0, CV_32SC1); },
       "no labels image"},
      {2, "no labels image", [](data_thread& w) { first_layer(w).labels = cv::Mat(0, 0, CV_32SC1); },
       "no labels image"},
      {1, "no ink distance image", [](data_thread& w) { first_layer(w).ink_dist = cv::Mat(0, 0, CV_32SC1); },
       "no ink distance image"},
      {4, "no stroke depth image", [](data_thread& w) { first_layer(w).stroke_depth = cv::Mat(0, 0, CV_32SC1); },
       "no stroke depth image"},
      {3, "no region mask", [](data_thread& w) { first_layer(w).region_mask = cv::Mat(0, 0, CV_8SC1); },
       "no region mask image"},
      {1, "per-label tables before the labelling",
       [](data_thread& w) {
         layer& l = first_layer(w);
         for (int i = 0; i < 2; ++i) {
           l.v_max_ink_dist.push_back(0);
           l.v_nb_pixel.push_back(1);
           l.v_peak.emplace_back(0, 0);
           l.v_color.emplace_back(0, 0, 0);
           l.v_discarded.push_back(0);
         }
       },
       "per-label tables before step 1 makes them, in a layer saved at worker step 1"},
      {5, "a node before the node step",
       [](data_thread& w) {
         pixel_graph& g = first_layer(w).graph;
         g.node_of_pixel[*g.junction_pixels.begin()] = 40;
         g.v_node_centroid.assign(41, glm::vec2(60, 60));
         g.v_node_pixel.assign(41, glm::ivec2(60, 60));
         g.v_node_color.assign(41, glm::vec3(0, 0, 0));
       },
       "nodes and edges before step 5 makes them, in a layer saved at worker step 5"},
      {6, "a node id beyond the node tables",
       [](data_thread& w) { first_layer(w).graph.node_of_pixel.begin()->second = 1 << 20; },
       "node id 1048576 of junction pixel"},
      {6, "a growth ring beyond the ring count",
       [](data_thread& w) { first_layer(w).grow_level.begin()->second = 1000000; }, "growth ring 1000000 at window"},
      {6, "a ring count at the int limit", [](data_thread& w) { first_layer(w).nb_grow_level = INT_MAX; },
       "growth ring count 2147483647"},
      {7, "a node listing another edge than the one that lists it",
       [](data_thread& w) {
         pixel_graph& g = first_layer(w).graph;
         for (auto& [n, edges] : g.edges_of_node)
           if (edges.size() >= 2) {
             const int32_t e = *edges.rbegin();
             edges.erase(e);
             edges.insert(e - 1);
             break;
           }
       },
       "which does not list it"},
      {7, "a negative sample weight", [](data_thread& w) { first_layer(w).sample_weight.begin()->second = -1; },
       "sample weight -1 of window pixel"},
  };
  const std::vector<std::string>& saved = house_saved_at_each_step();
  ASSERT_EQ(saved.size(), 12u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", saved at step " + std::to_string(c.step));
    const std::string spoilt =
        headless::respoilt(saved[c.step], [&](curve_network&, data_thread& w) { c.spoil(w); });
    testing::internal::CaptureStdout();
    const headless::resume_outcome outcome = resume_as_open_graph(spoilt, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(outcome.read) << "resumed from step " << outcome.saved_step << " to " << outcome.step;
    EXPECT_NE(outcome.refusal.find(c.said), std::string::npos) << outcome.refusal;
  }
}

// The drawing of `sketch` saved at every step from 0 to 13 (12 is the set-up's 11 moved on
// by Optimize), each file resumed as Open Graph does for one slice: none refused, each
// from the step it was saved at. The outcomes by the step saved at.
std::map<int, headless::resume_outcome> resume_saved_at_each_step(const std::string& sketch, const view_settings* view,
                                                                  const std::string& what) {
  testing::internal::CaptureStdout();
  const std::vector<std::string> saved = headless::saved_at_each_step(sketch, 13, view);
  testing::internal::GetCapturedStdout();
  std::map<int, headless::resume_outcome> outcomes;
  EXPECT_EQ(saved.size(), 14u) << what;
  if (saved.size() != 14u) return outcomes;
  for (int step = 0; step <= 13; ++step) {
    if (step == 12) continue;  // the set-up's 11 moved on by Optimize
    SCOPED_TRACE(what + " saved at step " + std::to_string(step));
    testing::internal::CaptureStdout();
    const headless::resume_outcome outcome = resume_as_open_graph(saved[step], 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome.refusal, "");
    EXPECT_EQ(outcome.saved_step, step);
    outcomes.emplace(step, outcome);
  }
  return outcomes;
}

// What the window saves at every step, with more open-stroke passes than the batch and
// with the ink in separate layers, opens (its sketch unchanged by the check of its size
// and ink) and resumes through the extraction, the set-up and the first slices.
TEST(ResumedDrawing, WindowFilesSavedAtEveryStepResume) {
  view_settings passes;
  passes.nb_edge_one_node = 3;
  view_settings separate = passes;
  separate.separate_layers = true;
  const struct {
    const char* sketch;
    const view_settings* view;
  } drawings[] = {{"house.png", &passes}, {"boat.png", &separate}, {"fish.png", nullptr}};
  for (const auto& d : drawings) {
    const std::string sketch = std::string(VELLUMTRACE_SOURCE_DIR "/examples/") + d.sketch;
    for (const auto& [step, outcome] : resume_saved_at_each_step(sketch, d.view, d.sketch)) {
      SCOPED_TRACE(std::string(d.sketch) + " saved at step " + std::to_string(step));
      EXPECT_EQ(outcome.slices, 1);
      EXPECT_EQ(outcome.step, std::max(step, 12) + 1);
    }
  }
}

// A file of the batch extraction holds its network at step 0: reopened, its drawing is
// extracted anew, and the new network replaces the stored one instead of being built
// into it (whose lists the build resized under the stored links).
TEST(ResumedDrawing, AFileSavedAtStepZeroWithItsNetworkIsExtractedAnew) {
  const std::string& window_saved = house_saved_at_each_step()[0];
  curve_network network;
  cv::Mat input, regions, boundary;
  data_thread worker(&network, &input, &regions);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(extract_batch_network(house, input, regions, boundary, network, worker));
  ASSERT_EQ(worker.step, 0);
  ASSERT_TRUE(holds_fragments(network));
  const headless::resume_outcome batch_file =
      resume_as_open_graph(headless::graph_bytes(house, network, worker), 0);
  const headless::resume_outcome window_file = resume_as_open_graph(window_saved, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(batch_file.refusal, "");
  EXPECT_EQ(batch_file.step, 12);
  EXPECT_GT(window_file.fragments, 0u);
  EXPECT_EQ(batch_file.fragments, window_file.fragments);
  EXPECT_EQ(batch_file.curves, window_file.curves);
}

using qt_test::with_stored_stem;

// The drawing the bytes hold, read as every program reads it.
struct read_back {
  curve_network network;
  cv::Mat input, regions;
  data_thread worker{&network, &input, &regions};
  std::string path, stem;
  explicit read_back(const std::string& bytes) {
    std::istringstream in(bytes, std::ios::binary);
    read_drawing(in, network, worker, path, stem);
  }
};

// The bytes with the worker's three step copies stored as a, b and c. The worker block
// ends the file; its step copies follow the image size and region parameters.
std::string with_step_copies(const std::string& bytes, int32_t a, int32_t b, int32_t c) {
  const read_back drawing(bytes);
  std::ostringstream block(std::ios::binary);
  drawing.worker.save(block);
  std::string spoilt = bytes;
  const std::size_t at = bytes.size() - block.str().size() + 6 * 4;
  const int32_t copies[3] = {a, b, c};
  std::memcpy(&spoilt[at], copies, sizeof copies);
  return spoilt;
}

// The bytes with the first link of fragment 0 of layer graph 0 to its curves stored as
// `link`: after the header strings, the layer count, the record's counts and size, and
// the fragment's samples, parameters, weights, control points and its curve count.
std::string with_first_curve_link(const std::string& bytes, int32_t link) {
  const read_back drawing(bytes);
  const f_curve& f = drawing.network.front().f_curves.front();
  const std::size_t s = f.v_point.size();
  const std::size_t at = 8 + drawing.path.size() + 8 + drawing.stem.size() + 8 + 72 + (8 + 8 * s) + (8 + 8 * s) +
                         (8 + 4 * s) + (8 + 16 * f.v_ctrl_point.size()) + 8;
  std::string spoilt = bytes;
  std::memcpy(&spoilt[at], &link, 4);
  return spoilt;
}

// A .graph file is input from anyone: what no run saves is refused by every program that
// reads it, naming what is wrong, before anything is made of it. Before, each of these was
// taken: a stem that leads out of the output folder (Open Graph made the folder and the
// end of the run wrote beside the output root), step copies that disagree, a step the
// stored layers or network do not reach (resumed into a drawing with no curve) or go past,
// region values no setting gives; and a link outside its list named nothing.
TEST(ResumedDrawing, SpoiltStemsStepsRegionValuesAndLinksAreRefusedByEveryProgram) {
  const std::vector<std::string>& saved = house_saved_at_each_step();
  static const std::vector<std::string> later = [] {
    testing::internal::CaptureStdout();
    std::vector<std::string> s = headless::saved_at_each_step(house, 13);
    testing::internal::GetCapturedStdout();
    return s;
  }();
  const auto region = [&](std::function<void(region_params&)> change) {
    return headless::respoilt(saved[1], [&](curve_network&, data_thread& w) { change(w.region_params); });
  };
  const auto at_step = [](const std::string& bytes, int step) {
    return headless::respoilt(bytes, [step](curve_network&, data_thread& w) { w.step = step; });
  };
  const std::string nul_stem("a\0b", 3);
  const struct {
    const char* what;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"a stem leading up", with_stored_stem(later[13], "../escaped"), "image stem \"../escaped\" holds a path separator"},
      {"a stem leading up through a folder", with_stored_stem(later[13], "a/../../x"),
       "image stem \"a/../../x\" holds a path separator"},
      {"a stem of two dots", with_stored_stem(later[13], ".."), "image stem \"..\" is not a file name"},
      {"an empty stem", with_stored_stem(later[13], ""), "image stem \"\" is empty"},
      {"a stem with a backslash", with_stored_stem(later[13], "a\\b"), "image stem \"a\\b\" holds a path separator"},
      {"a stem with a NUL byte", with_stored_stem(later[13], nul_stem), "image stem \"a\\x00b\" holds a NUL byte"},
      {"step copies -5, INT_MAX, 3", with_step_copies(saved[3], -5, 2147483647, 3),
       "worker step copies -5, 2147483647 and 3 disagree"},
      {"step copies 3, 3, 6", with_step_copies(saved[3], 3, 3, 6), "worker step copies 3, 3 and 6 disagree"},
      {"saved at step 3, all copies 6", at_step(saved[3], 6),
       "no growth rings, which step 3 makes, in a layer saved at worker step 6"},
      {"saved at step 3, all copies 10", at_step(saved[3], 10),
       "no growth rings, which step 3 makes, in a layer saved at worker step 10"},
      {"saved at step 8, all copies 12", at_step(saved[8], 12),
       "no curves and connections, which step 9 makes, in layer graph 0 of a drawing saved at worker step 12"},
      {"saved at step 13, all copies 9", at_step(later[13], 9),
       "curves and connections before step 9 makes them, in layer graph 0 of a drawing saved at worker step 9"},
      {"saved at step 13, all copies 2", at_step(later[13], 2),
       "growth rings before step 3 makes them, in a layer saved at worker step 2"},
      {"a least depth of -3", region([](region_params& p) { p.least_depth = -3; }),
       "region least depth -3 is not a whole number from 0 to 16484"},
      {"a least size of -40", region([](region_params& p) { p.least_size = -40; }),
       "region least size -40 is not a whole number from 0 to 271722256"},
      {"a neck ratio of 1.5", region([](region_params& p) { p.neck_ratio = 1.5f; }),
       "region neck ratio 1.5 is not a number from 0 to 1"},
      {"a neck margin of INT_MIN", region([](region_params& p) { p.neck_margin = INT_MIN; }),
       "region neck margin -2147483648 is not a whole number from 0 to 16484"},
      {"a neck margin of 1073741827", region([](region_params& p) { p.neck_margin = 1073741827; }),
       "region neck margin 1073741827 is not a whole number from 0 to 16484"},
      {"a link of INT_MAX", with_first_curve_link(later[13], INT_MAX),
       "invalid vector<T> subscript: link 2147483647 of fragment 0 to its curves lies outside the "},
  };
  const batch_fixture::work_folder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    const headless::resume_outcome outcome = resume_as_open_graph(c.bytes, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(outcome.read) << "resumed from step " << outcome.saved_step << " to " << outcome.step;
    EXPECT_NE(outcome.refusal.find(" (" + c.said), std::string::npos) << outcome.refusal;
    folder.add_file("x.graph", c.bytes);
    const batch_fixture::run_result r = folder.run("3 0.25 0.9 0 1 x.graph");
    EXPECT_EQ(r.status, skipped_input_status) << r.err;
    EXPECT_NE(r.err.find("in/x.graph: not a readable graph file (" + c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("run all start"), std::string::npos);
  }
  // The link's refusal names its layer graph too.
  EXPECT_NE(resume_as_open_graph(cases[std::size(cases) - 1].bytes, 0).refusal.find("curves (layer graph 0)"),
            std::string::npos);
}

// Files that real runs save at every step open and resume: drawings beside the house and
// the boat above, with no region (open strokes alone, traced or not), a blank sheet, ink
// in components too small for a layer of their own (no layer at all), and a drawn sheet.
TEST(ResumedDrawing, FilesOfOtherDrawingsSavedAtEveryStepResume) {
  view_settings passes;
  passes.nb_edge_one_node = 3;
  view_settings no_passes;
  no_passes.nb_edge_one_node = 0;
  view_settings no_layer;
  no_layer.separate_layers = true;
  no_layer.min_nb_pixel_in_layer = 1000000;
  const auto sketch_file = [](const char* name, const cv::Mat& sketch) {
    const std::string path = fixtures::temp_path(name);
    EXPECT_TRUE(cv::imwrite(path, sketch));
    return path;
  };
  const struct {
    const char* what;
    std::string sketch;
    const view_settings* view;
  } drawings[] = {
      {"fish", VELLUMTRACE_SOURCE_DIR "/examples/fish.png", &passes},
      {"open strokes, traced", sketch_file("wavy.png", fixtures::wavy_lines()), &passes},
      {"open strokes, not traced", sketch_file("wavy.png", fixtures::wavy_lines()), &no_passes},
      {"a blank sheet", sketch_file("blank.png", fixtures::blank_sketch(60, 80)), &passes},
      {"no component large enough", sketch_file("ring.png", fixtures::closed_ring()), &no_layer},
      {"a drawn sheet", sketch_file("icon.png", fixtures::icon_sketch()), &passes},
  };
  for (const auto& d : drawings) resume_saved_at_each_step(d.sketch, d.view, d.what);
}

// The resume program of the fault hunts opens a file as the test above does: status 0
// when it ran, 2 with the file named on standard error when the file is not opened.
// The resume program run in the folder on the file `path` (relative to it) with one
// slice: its exit status and standard error. With a time limit, a run that is still going
// after that many seconds is stopped and its status is 124.
std::pair<int, std::string> run_resume_program(const batch_fixture::work_folder& folder, const std::string& path,
                                               unsigned time_limit = 0) {
  const std::string limit = time_limit == 0 ? "" : "timeout -k 5 " + std::to_string(time_limit) + " ";
  const std::string command = "cd '" + folder.dir.string() + "' && " + limit + "'" + VELLUMTRACE_RESUME_EXE + "' " +
                              path + " 1 > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.read("stderr.txt")};
}

TEST(ResumeProgram, RunsAFileAndRefusesASpoiltOneNamingIt) {
  const batch_fixture::work_folder folder;
  const std::vector<std::string>& saved = house_saved_at_each_step();
  folder.add_file("good.graph", saved[9]);
  folder.add_file("spoilt.graph",
                  headless::respoilt(saved[3], [](curve_network&, data_thread& w) { set_label_at_centre(w, -7); }));
  const auto run = [&](const std::string& name) { return run_resume_program(folder, "in/" + name); };
  const auto [good_status, good_said] = run("good.graph");
  EXPECT_EQ(good_status, 0) << good_said;
  EXPECT_NE(good_said.find("in/good.graph: saved at step 9, resumed to step 13 with 1 slices"), std::string::npos)
      << good_said;
  const auto [spoilt_status, spoilt_said] = run("spoilt.graph");
  EXPECT_EQ(spoilt_status, 2);
  EXPECT_EQ(spoilt_said.rfind("Cannot read the graph file in/spoilt.graph (region label -7 at window pixel", 0), 0u)
      << spoilt_said;
}

// A .graph file, or the sketch a real one names, that is no regular file: the program
// stops at once with the reason, naming the file (it waited for ever on a FIFO).
TEST(ResumeProgram, RefusesAtOnceWhatIsNoRegularFile) {
  const batch_fixture::work_folder folder;
  const fixtures::special_files special(folder.dir / "in");
  const std::string bytes = folder.add_graph("real.graph", fixtures::closed_ring());
  for (const fixtures::special_file& f : special.all()) {
    SCOPED_TRACE(f.what);
    const std::string name = "in/" + f.path.filename().string();
    const std::string why = f.refusal("a graph file");
    auto [status, said] = run_resume_program(folder, name, 5);
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(said.find(f.opens ? "Cannot read the graph file " + name + " (" + why + ").\n"
                                : "Cannot open the graph file " + name + ": " + why + ".\n"),
              std::string::npos)
        << said;

    folder.add_file("x.graph", qt_test::with_stored_image_path(bytes, f.path.string()));
    std::tie(status, said) = run_resume_program(folder, "in/x.graph", 5);
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(said.find("Cannot read the image " + f.path.string() + " of the graph file in/x.graph: " +
                        f.refusal("an image file") + ".\n"),
              std::string::npos)
        << said;
  }
}

}  // namespace
