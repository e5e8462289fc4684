#include "app/batch_tests.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>
#include <system_error>
#include <vector>

#include <opencv2/core.hpp>

#include "app/control_polygon_sets.h"
#include "app/data_thread.h"
#include "app/drawing_file.h"
#include "app/worker_steps.h"
#include "graph/config_values.h"
#include "graph/curve_network.h"
#include "io/graph_stream.h"
#include "io/output_names.h"
#include "io/replacing_file.h"
#include "io/svg_pictures.h"
#include "pipeline/extract_layers.h"
#include "pipeline/load_sketch.h"
#include "pipeline/region_params.h"
#include "pipeline/sketch_ink_check.h"
#include "pipeline/untraced_ink.h"

namespace {

// The rows of the statistics file, one entry per gathered test in each list.
struct batch_statistics {
  // Comparison errors against the reference picture; never computed, always -1.
  std::vector<float> error_out_gt, error_gt_out, error_max_out_gt, error_max_gt_out;
  std::vector<std::array<int, 3>> degree_counts;  // segments: lines, quadratics, cubics
  std::vector<float> energies;
};

// "l<lambda>dt<dt>", the parameter part of every output name.
std::string parameter_part(float lambda, float dt) {
  std::ostringstream s;
  s << "l" << lambda << "dt" << dt;
  return s.str();
}

// Where the chain of symbolic links that starts at `link` ends, a target relative to the
// folder of the link that names it; `link` itself when it is no link.
std::filesystem::path end_of_links(std::filesystem::path link) {
  constexpr int most_links = 40;  // as the kernel follows
  for (int hop = 0; hop < most_links; ++hop) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec))) break;
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec) break;
    link = target.is_absolute() ? target : link.parent_path() / target;
  }
  return link;
}

// Why `folder` could not be created. A symbolic link on the way whose target does not
// exist makes the library say "File exists", which sends the user looking for a folder
// that is there: name the link and its missing end instead.
std::string folder_failure(const std::filesystem::path& folder, const std::error_code& ec) {
  std::filesystem::path on_the_way;
  for (const std::filesystem::path& part : folder) {
    on_the_way /= part;
    std::error_code status_ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(on_the_way, status_ec))) continue;
    if (std::filesystem::status(on_the_way, status_ec).type() != std::filesystem::file_type::not_found) continue;
    // The target as the link holds it, and where a chain of links ends when it goes on.
    const std::filesystem::path target = std::filesystem::read_symlink(on_the_way, status_ec);
    const std::filesystem::path end = end_of_links(on_the_way);
    const std::filesystem::path first_hop = target.is_absolute() ? target : on_the_way.parent_path() / target;
    return on_the_way.string() + " is a symbolic link to " + target.string() +
           (end == first_hop ? "" : ", which leads to " + end.string()) + ", which does not exist";
  }
  return ec.message();
}

// Creates the folders that will hold `path`. The writers do not create folders, and a
// missing one would lose the result without a word.
void make_parent_folder(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) std::cerr << "cannot create folder " << parent.string() << ": " << folder_failure(parent, ec) << std::endl;
}

// The count of untraced ink allocates a mask of each layer's box: a box without its ink
// distance or labels image (whose pixels the file holds; the reader has held any it
// stores to the box's size) is not one the extraction made, and could ask for any size.
void check_layer_windows(const std::list<layer>& layers) {
  for (const layer& l : layers) {
    if (l.ink_pixels.empty()) continue;
    if (l.ink_dist.empty() && l.labels.empty())
      throw graph_format_error("layer box of " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                               " pixels without its window images");
  }
}

// A .graph input, read as every program reads it (the stem is dropped), with the sketch
// it names held to it when it is there. False, after one line naming the file, when it
// cannot be read whole or its sketch cannot be read or has changed.
bool read_graph_input(const std::string& path, int test, curve_network& network, data_thread& worker) {
  std::string image_path, stem;
  drawing_file_refusal refused = read_drawing_file(path, network, worker, image_path, stem);
  if (refused.why.empty()) {
    try {
      check_layer_windows(worker.layers);
    } catch (const graph_format_error& e) {
      refused.why = e.what();
    }
  }
  if (!refused.opened) {
    std::cerr << path << ": cannot open the graph file: " << refused.why << "; test " << test << " skipped"
              << std::endl;
    return false;
  }
  if (!refused.why.empty()) {
    std::cerr << path << ": not a readable graph file (" << refused.why << "); test " << test << " skipped"
              << std::endl;
    return false;
  }
  // The run needs no sketch: without one at the stored path it goes on unchecked.
  cv::Mat sketch;
  std::string why;
  switch (reload_saved_sketch(image_path, worker.rows, worker.cols, worker.layers, sketch, why)) {
    case saved_sketch::same:
    case saved_sketch::missing: return true;
    case saved_sketch::changed:
      std::cerr << path << ": the sketch " << image_path << " has changed since the drawing was saved: " << why;
      break;
    case saved_sketch::unreadable:
      std::cerr << path << ": the sketch " << image_path << " cannot be read: " << why;
      break;
  }
  std::cerr << "; test " << test << " skipped" << std::endl;
  return false;
}

// Why a .graph input that was read whole gives the annealing nothing to run on, or an
// empty text. A file saved before extraction step 9 linked the curves holds no network
// that the moves can work on (the batch's own files are saved at step 0, their network
// built and linked), nor does one whose fragments lie in no curve.
std::string graph_input_unusable(const curve_network& network, const data_thread& worker) {
  if (worker.step > step_ink_layers && worker.step <= step_network_link)
    return "the file holds no curve network yet (saved at extraction step " + std::to_string(worker.step) + ")";
  if (!holds_fragments(network)) return "the curve network holds no fragment: nothing to optimise";
  // Step 0 leaves the network as the file holds it; the moves work on curves.
  for (const layer_graph& lg : network)
    if (!lg.f_curves.empty() && lg.curves.empty())
      return "the file holds no curve network yet (its fragments lie in no curve)";
  return {};
}

// The batch extraction traces no open stroke: say how much ink that leaves out. The
// input image is the sketch doubled, four pixels per sketch pixel.
void report_untraced_ink(const untraced_ink& ink) {
  std::cout << "open strokes: " << (ink.untraced + 2) / 4 << " of " << (ink.ink + 2) / 4
            << " ink pixels of the sketch lie in no fragment and are left out; the interactive"
               " program's open-curve passes trace them"
            << std::endl;
}

// One line on standard error when the file could not be written.
bool committed(replacing_file& file) {
  if (file.commit()) return true;
  std::cerr << "cannot write " << file.path() << ": " << file.error() << std::endl;
  return false;
}

bool write_energy_file(const std::string& path, float energy) {
  make_parent_folder(path);
  replacing_file file(path);
  file.out() << energy << std::endl;
  return committed(file);
}

void gather_statistics(batch_statistics& stats, control_polygon_sets& collector,
                       const curve_network& network, const recuit& optimiser) {
  collect_control_polygons(collector, network);
  stats.error_out_gt.push_back(-1);
  stats.error_gt_out.push_back(-1);
  stats.error_max_out_gt.push_back(-1);
  stats.error_max_gt_out.push_back(-1);
  stats.degree_counts.push_back({static_cast<int>(collector.lines.size()),
                                 static_cast<int>(collector.quadratics.size()),
                                 static_cast<int>(collector.cubics.size())});
  stats.energies.push_back(network.energy(optimiser.lambda, optimiser.mu));
}

bool write_statistics(const std::string& path, const batch_statistics& stats) {
  make_parent_folder(path);
  replacing_file file(path);
  std::ostream& out = file.out();
  out << "input_param;error out->GT;error GT->out;error max out->GT; error max GT->out; ;nb line;"
         " nb quadratic; nb cubic; ; nb line + quadric; nb curve; ;energy"
      << std::endl;
  for (std::size_t i = 0; i < stats.energies.size(); ++i) {
    const std::array<int, 3>& n = stats.degree_counts[i];
    out << i << ";" << stats.error_out_gt[i] << ";" << stats.error_gt_out[i] << ";"
        << stats.error_max_out_gt[i] << ";" << stats.error_max_gt_out[i] << "; ;" << n[0] << ";"
        << n[1] << ";" << n[2] << "; ;" << n[0] + n[1] << ";" << n[0] + n[1] + n[2] << "; ;"
        << stats.energies[i] << std::endl;
  }
  return committed(file);
}

}  // namespace

// Also false, after one line on standard error naming the file, when every pixel of the
// sketch is ink.
bool extract_batch_network(const std::string& path, cv::Mat& input_image, cv::Mat& region_image,
                           cv::Mat& boundary_image, curve_network& network, data_thread& worker,
                           bool keep_layer_images, batch_sketch_report* report) {
  batch_sketch_report unused;
  if (report == nullptr) report = &unused;
  *report = batch_sketch_report();
  if (!load_sketch(path.c_str(), &input_image)) return false;
  report->loaded = true;
  const float threshold = read_ink_threshold();
  const sketch_ink_check ink = check_sketch_ink(input_image, threshold, path);
  report->ink_advice = ink.advice;
  report->ink_advice_names_threshold = ink.advice_names_threshold;
  for (const std::string* line : {&ink.advice, &ink.all_ink, &ink.no_ink})
    if (!line->empty()) std::cerr << *line << std::endl;
  if (!ink.all_ink.empty()) {
    input_image.release();
    return false;
  }
  worker.reset();
  worker.rows = input_image.rows;
  worker.cols = input_image.cols;
  worker.region_params = read_region_params(region_config_path);

  // The batch shows no pictures: no region or boundary image is painted, and the
  // input is not needed once the ink is found (on a large page these images alone
  // would hold hundreds of megabytes through the rest of the run).
  region_image.release();
  boundary_image.release();
  batch_extraction batch{input_image, region_image, boundary_image, network, worker, threshold,
                         keep_layer_images};
  for (int s = step_ink_layers; s <= step_network_link; ++s) worker_steps[s].run_batch(batch);
  return true;
}

int optimise_batch_network(curve_network& network, recuit& optimiser, float lambda, float dt) {
  optimiser.read_config_v2(lambda, dt);
  std::cout << "run all start" << std::endl;
  const int unwritten = optimiser.run_all();
  for (layer_graph& lg : network) lg.fit_and_slide_ends();
  return unwritten;
}

int write_batch_results(const std::string& base, const curve_network& network,
                        const recuit& optimiser) {
  make_parent_folder(base + ".svg");
  const bool picture = write_curves_svg(network, base + ".svg", false);
  const bool energy = write_energy_file(base + ".error", network.energy(optimiser.lambda, optimiser.mu));
  return (picture ? 0 : 1) + (energy ? 0 : 1);
}

std::string read_input_folder(const char* path) {
  std::istringstream in;
  if (!open_config_file(path, in))
    std::cerr << path << ": cannot open; reading inputs from the working folder" << std::endl;
  std::string folder;
  in >> folder;
  if (folder.empty()) folder = ".";
  const char last = folder.back();
  if (last != '/' && last != '\\') folder += '/';
  return folder;
}

std::string sketch_output_stem(const std::string& name) {
  return std::filesystem::path(name).replace_extension().string();
}

namespace {

// What every test of one series shares: its input and the names of its outputs.
struct batch_series {
  int thickness = 0;
  float lambda = 0, dt = 0;
  int first = 0, last = 0;
  bool input_is_graph = false;
  const char* name = nullptr;                // graph name from the command line, or null
  const char* reference_svg_name = nullptr;  // only whether it is null matters
  bool sketch_named = false;                 // a listed sketch is the input
  std::string input_folder;  // of config/default_dir_open.conf, ending in "/" or "\\"
  std::string input_path;
  std::string stem;             // the sketch's output stem, when sketch_named
  std::string thickness_label;  // "w<thickness>"
  std::string result_folder;    // output_root + "error_speed/"
};

// "test 4", or "tests 4 to 9": the tests of the series from d on.
std::string tests_from(const batch_series& s, int d) {
  return s.last - d == 1 ? "test " + std::to_string(d)
                         : "tests " + std::to_string(d) + " to " + std::to_string(s.last - 1);
}

// What the series' result names start with below error_speed/: the sketch's stem and the
// thickness label, else the graph name or the thickness label.
std::string result_stem(const batch_series& s) {
  if (s.sketch_named) return s.stem + "_" + s.thickness_label;
  return s.name != nullptr ? s.name : s.thickness_label;
}

// Test d's result files without their ending: base + ".svg", and with a sketch name
// base + ".error".
std::string test_result_base(const batch_series& s, int d) {
  return s.result_folder + result_stem(s) + parameter_part(s.lambda, s.dt) + "test" + std::to_string(d);
}

batch_series make_series(int thickness, float lambda, float dt, int first, int last, bool input_is_graph,
                         const char* name, const char* reference_svg_name) {
  batch_series s;
  s.thickness = thickness;
  s.lambda = lambda;
  s.dt = dt;
  s.first = first;
  s.last = last;
  s.input_is_graph = input_is_graph;
  s.name = name;
  s.reference_svg_name = reference_svg_name;
  s.sketch_named = current_sketch_cstr != nullptr;
  s.thickness_label = "w" + std::to_string(thickness);
  s.result_folder = output_root + "error_speed/";
  s.input_folder = read_input_folder();
  s.input_path = s.input_folder;
  if (s.sketch_named) {
    s.input_path += current_sketch_cstr;
    s.stem = sketch_output_stem(current_sketch_cstr);
  } else if (name != nullptr) {
    s.input_path += name;
  } else {
    s.input_path += s.thickness_label + (input_is_graph ? ".graph" : ".png");
  }
  return s;
}

// Reads or extracts the test's initial network. False, with the outcome counted and a
// line on standard error, when the test does not run; `go_on` then says whether later
// tests of the series may still run.
bool build_test_network(const batch_series& s, int d, curve_network& network, data_thread& worker,
                        cv::Mat& input_image, cv::Mat& region_image, cv::Mat& boundary_image,
                        batch_sketch_report& sketch, batch_outcome& outcome, bool& go_on) {
  go_on = true;
  if (s.input_is_graph) {
    if (!read_graph_input(s.input_path, d, network, worker)) {
      ++outcome.skipped;
      return false;
    }
    // Every test reads the same file: one line for all that are left.
    const std::string unusable = graph_input_unusable(network, worker);
    if (unusable.empty()) return true;
    std::cerr << s.input_path << ": " << unusable << "; " << tests_from(s, d) << " skipped" << std::endl;
    outcome.unusable += s.last - d;
    go_on = false;
    return false;
  }
  if (extract_batch_network(s.input_path, input_image, region_image, boundary_image, network, worker, false,
                            &sketch))
    return true;
  if (sketch.loaded) {
    // Ink all over, which the extraction named: the same sketch again would be too.
    std::cerr << tests_from(s, d) << " skipped" << std::endl;
    outcome.unusable += s.last - d;
    go_on = false;
  } else {
    std::cerr << "test " << d << " skipped" << std::endl;
    ++outcome.skipped;
  }
  return false;
}

// The result files of a test: with a sketch name its picture and energy; without one
// its statistics row when a reference name is given, and a picture every tenth test.
void write_test_results(const batch_series& s, int d, const curve_network& network, const recuit& optimiser,
                        batch_statistics& stats, control_polygon_sets& collector, batch_outcome& outcome) {
  const std::string base = test_result_base(s, d);
  if (s.sketch_named) {
    if (network.empty())
      std::cerr << s.input_path << ": no strokes found, no result picture" << std::endl;
    else if (!holds_curves(network))
      std::cerr << s.input_path << ": no strokes found: the result picture " << base << ".svg holds no curve"
                << std::endl;
    outcome.unwritten += write_batch_results(base, network, optimiser);
    return;
  }
  if (s.reference_svg_name != nullptr) gather_statistics(stats, collector, network, optimiser);
  if (d % 10 == 0) {
    const std::string path = base + ".svg";
    make_parent_folder(path);
    if (!write_curves_svg(network, path, false))
      ++outcome.unwritten;
    else if (!holds_curves(network))
      std::cerr << s.input_path << ": the result picture " << path << " holds no curve" << std::endl;
  }
}

// One test: the network, the annealing run, the result files. False when the tests left
// of the series are not to run.
bool run_batch_test(const batch_series& s, int d, batch_statistics& stats, control_polygon_sets& collector,
                    batch_sketch_report& sketch, batch_outcome& outcome) {
  const auto t0 = std::chrono::steady_clock::now();
  std::cout << "test number " << d << " over " << s.last << std::endl;

  cv::Mat input_image, region_image, boundary_image;
  curve_network network;
  data_thread worker(&network, &input_image, &region_image, nullptr);
  bool go_on = true;
  if (!build_test_network(s, d, network, worker, input_image, region_image, boundary_image, sketch, outcome,
                          go_on))
    return go_on;
  const untraced_ink ink = count_untraced_ink(worker.layers, network);
  // The annealing reads no raster layer.
  worker.layers.clear();

  recuit& optimiser = worker.optimiser;
  outcome.unwritten += optimise_batch_network(network, optimiser, s.lambda, s.dt);

  std::cout << std::endl
            << "total time: " << std::chrono::duration<float>(std::chrono::steady_clock::now() - t0).count()
            << "s" << std::endl;
  report_untraced_ink(ink);
  write_test_results(s, d, network, optimiser, stats, collector, outcome);
  return true;
}

// The line when memory ran out in test d: the input, and what to try. A sketch mostly
// ink under the threshold gives the advice for the threshold (its line without the name);
// a page that is mostly ink on white paper is told so, and what else to try.
void report_out_of_memory(const batch_series& s, int d, const batch_sketch_report& sketch) {
  std::string advice;
  const std::string named = s.input_path + ": ";
  const std::string scale_down = "scale the sketch down, or free some memory for the program";
  if (!sketch.ink_advice.empty()) {
    advice = sketch.ink_advice.compare(0, named.size(), named) == 0 ? sketch.ink_advice.substr(named.size())
                                                                    : sketch.ink_advice;
    if (!sketch.ink_advice_names_threshold) advice += "; " + scale_down;
  } else if (s.input_is_graph) {
    advice = "free some memory for the program";
  } else {
    advice = scale_down;
  }
  std::cerr << named << "not enough memory: " << tests_from(s, d) << " not run; " << advice << std::endl;
}

std::string statistics_path(const batch_series& s) {
  return s.result_folder + "csv/" + result_stem(s) + parameter_part(s.lambda, s.dt) + "k_min" +
         std::to_string(s.first) + "k_max" + std::to_string(s.last) + ".csv";
}

// Whether the series' result names, its sketch's stem or its graph name below
// error_speed/ (folders in the name included), stay below the output root: "../../x.png"
// would put them beside it.
bool results_stay_below_root(const batch_series& s) {
  const std::string name = s.sketch_named ? s.stem : s.name != nullptr ? s.name : s.thickness_label;
  const std::filesystem::path inside = std::filesystem::path("error_speed/" + name).lexically_normal();
  return inside.empty() || *inside.begin() != "..";
}

// The longest file name among the series' results: its statistics file and the files of
// its last test, whose number is the longest. Folders in the name are created; only the
// last part of each path must fit in a file name.
std::size_t longest_result_name(const batch_series& s) {
  const auto name_size = [](const std::string& path) { return std::filesystem::path(path).filename().string().size(); };
  std::size_t longest = name_size(statistics_path(s));
  if (s.last > s.first)
    longest = std::max(longest, name_size(test_result_base(s, s.last - 1) + (s.sketch_named ? ".error" : ".svg")));
  return longest;
}

// Why the series' input name is none of the input folder, or "": the sketch list and the
// .graph argument name files relative to it, and an absolute path put after it names a
// file the user did not mean ("in//tmp/cat.png").
std::string input_name_refusal(const batch_series& s) {
  const char* name = s.sketch_named ? current_sketch_cstr : s.name;
  if (name == nullptr || name[0] != '/') return {};
  return std::string("an absolute path, but ") +
         (s.sketch_named ? "the sketch list names files" : "a .graph argument names a file") +
         " relative to the input folder " + s.input_folder;
}

// Why the series' results cannot be written where they belong, or "": a result would
// land outside the output root, or have a name longer than its file system takes (with
// the room for the temporary file each result is written through). Every write would
// fail only after the whole annealing otherwise.
std::string result_names_refusal(const batch_series& s) {
  if (!results_stay_below_root(s)) return "the name would put its results outside the output folder " + output_root;
  const std::size_t longest = longest_result_name(s), most = longest_output_file_name();
  const std::size_t room = most > temporary_name_room ? most - temporary_name_room : 0;
  if (longest <= room) return {};
  return "its result file names would be up to " + std::to_string(longest) + " bytes long, more than the " +
         std::to_string(room) + " that leave room for a temporary file's name in the " + std::to_string(most) +
         " bytes a file name may have in the output folder " + output_root;
}

}  // namespace

batch_outcome run_batch_tests(int thickness, float lambda, float dt, int first, int last,
                              bool input_is_graph, const char* name, const char* reference_svg_name,
                              bool /*flag*/) {
  const batch_series series =
      make_series(thickness, lambda, dt, first, last, input_is_graph, name, reference_svg_name);
  std::string refusal = input_name_refusal(series);
  if (refusal.empty()) refusal = result_names_refusal(series);
  if (!refusal.empty()) {
    std::cerr << (series.sketch_named ? current_sketch_cstr : name != nullptr ? name : series.input_path.c_str())
              << ": " << refusal << "; " << (last > first ? tests_from(series, first) : "no test") << " skipped"
              << std::endl;
    batch_outcome outcome;
    outcome.skipped = std::max(last - first, 0);
    return outcome;
  }
  std::istringstream region_config;
  if (!input_is_graph && !open_config_file(region_config_path, region_config))
    std::cerr << region_config_path << ": cannot open; using the default region parameters" << std::endl;
  if (last < first)
    std::cerr << "last test number " << last << " is below the first, " << first
              << ": no test runs and no statistics file is written" << std::endl;

  batch_statistics stats;
  control_polygon_sets collector;
  batch_outcome outcome;
  for (int d = first; d < last; ++d) {
    batch_sketch_report sketch;
    bool out_of_memory = false;
    try {
      if (!run_batch_test(series, d, stats, collector, sketch, outcome)) break;
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (const cv::Exception& e) {
      if (e.code != cv::Error::StsNoMem) throw;
      out_of_memory = true;
    }
    // The same input would run out again: the tests left are not run.
    if (out_of_memory) {
      report_out_of_memory(series, d, sketch);
      outcome.out_of_memory += last - d;
      break;
    }
  }

  // A row missing from the statistics would shift the others: no file for a series
  // that did not run whole, nor for a reversed range, which is no series at all (an
  // empty range, first equal to last, writes the header line).
  if (outcome.skipped + outcome.unusable + outcome.out_of_memory > 0 || last < first) return outcome;
  if (!write_statistics(statistics_path(series), stats)) ++outcome.unwritten;
  return outcome;
}
