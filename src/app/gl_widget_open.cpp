// Opening: Open Sketch and Recompute, Open Graph (the file read and checked beside the
// drawing shown, then taken over), the emptying of the drawing shown, and the start of the
// worker of an opened drawing.
#include "app/gl_widget.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/drawing_file.h"
#include "app/out_of_memory.h"
#include "app/selection_edits.h"
#include "app/worker_steps.h"
#include "gl/texture.h"
#include "io/output_names.h"
#include "pipeline/extract_layers.h"
#include "pipeline/load_sketch.h"
#include "pipeline/saved_sketch_check.h"
#include "pipeline/sketch_ink_check.h"

namespace {

const char* const keeps_drawing =
    "\nThe drawing shown before stays; open a smaller sketch, or close other programs and try again.";

// Reads a .graph file's image path and stem, its layer graphs into network and its worker
// block into worker. Returns an empty text, or what went wrong, naming the file; a
// failure to get memory is thrown on.
std::string read_graph_records(const std::string& path, curve_network& network, data_thread& worker,
                               std::string& stored_path, std::string& stored_stem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "Cannot open the graph file " + path + ".";
  try {
    read_drawing(in, network, worker, stored_path, stored_stem);
  } catch (const std::exception& e) {
    if (is_out_of_memory(e)) throw;  // not the file's fault
    return "Cannot read the graph file " + path + " (" + e.what() + ").";
  }
  return {};
}

}  // namespace

// First word of config/default_dir_open.conf; empty without the file.
QString gl_widget::start_folder() {
  std::ifstream in("config/default_dir_open.conf");
  std::string folder;
  in >> folder;
  return QString::fromStdString(folder);
}

void gl_widget::open_file(bool ask_for_new_file) {
  // Asked before anything is stopped: a cancelled dialog leaves the drawing, its network
  // and its run as they were (a run goes on, a pause holds).
  std::string path = image_path;
  if (ask_for_new_file) path = ask_for_image();
  if (path.empty()) {
    // Recompute with no sketch: nothing starts, and the user is told.
    if (!ask_for_new_file) show_status("Nothing to recompute: open a sketch first.");
    return;
  }
  // Its name without the extension names the folder of its results below the output root.
  const std::string stem = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
  const std::string stem_problem = image_stem_refusal(stem);
  if (!stem_problem.empty()) {
    show_problem("Cannot trace the image " + path + ": the name before its extension, " + quoted_stem(stem) + "," +
                 stem_problem + ", so it names no folder for the results in " + output_root +
                 ". Rename the file. Nothing is opened.");
    return;
  }
  std::cout << "Open file:" << std::endl;
  // Read beside the current drawing, which a sketch too large for the memory left keeps.
  cv::Mat sketch;
  std::string advice, refusal;
  if (!within_memory([&] { refusal = read_sketch_to_trace(path, sketch, advice); })) {
    show_problem("Not enough memory to open the sketch " + path + "." + keeps_drawing);
    return;
  }
  // A refused sketch opens nothing: the drawing shown, its edits and its run stay.
  if (!refusal.empty()) {
    show_problem(refusal);
    return;
  }
  stop_current_drawing();
  // Before the image is replaced: the old worker's first step reads it.
  join_worker_threads();
  pending_iteration = -1;
  pending_lambda = -1;
  image_path = path;
  image_stem = stem;
  set_current_sketch(image_stem);
  reset_worker();
  input_image = sketch;
  sketch.release();
  // Only a drawing that is traced gets its folders: a refused one would leave them empty.
  create_output_folders();
  std::cout << image_path << std::endl << std::endl;
  if (!within_memory([this] { show_input_image(); })) {
    drop_drawing("Not enough memory to show the sketch " + image_path + ". Nothing is opened.");
    return;
  }
  // Read before the extraction starts, which may take long on what the threshold takes
  // for ink; opening another sketch stops it.
  if (!advice.empty()) show_problem(advice + ".\nThe extraction goes on with this threshold.");
  worker.go = false;
  worker.rows = input_image.rows;
  worker.cols = input_image.cols;
  start_worker_at_its_step();
  show_opened("Opened the sketch " + image_path + ".");
}

// A .graph file read and checked beside the drawing shown: its records and worker block,
// the sketch it names, and what the view makes of them before showing them. Nothing of
// the drawing shown is touched while it is read.
struct gl_widget::opened_graph {
  curve_network network;  // the file's layer graphs, refitted at their junctions
  cv::Mat input_image;    // the sketch the file names, as load_sketch gives it
  cv::Mat region_image;   // what the resumed extraction paints into (see prepare_for_view)
  data_thread worker{&network, &input_image, &region_image};  // the file's worker block
  std::string stored_path, stored_stem;  // the image path and stem stored in the file
  pick_index_map pick_index;             // of `network`
};

void gl_widget::open_graph() {
  // Asked first, as for a sketch: cancelling keeps the current drawing.
  const QString answer = QFileDialog::getOpenFileName(parentWidget(), tr("Open File"), start_folder(),
                                                      tr("Graph (*.graph *.graph);;All (*.*)"));
  if (answer.isEmpty()) return;
  const std::string path = answer.toStdString();
  // Read whole beside the current drawing, which a refused file, or one too large for the
  // memory left, keeps with its edits and its run.
  std::unique_ptr<opened_graph> opened;
  std::string problem;
  if (!within_memory([&] {
        opened = std::make_unique<opened_graph>();
        problem = read_graph_beside(path, *opened);
      })) {
    opened.reset();
    show_problem("Not enough memory to open the graph file " + path + "." + keeps_drawing);
    return;
  }
  if (!problem.empty()) {
    opened.reset();
    show_problem(problem + " Nothing is opened.");
    return;
  }
  stop_current_drawing();
  join_worker_threads();
  pending_iteration = -1;
  pending_lambda = -1;
  reset_worker();
  take_over(*opened);
  opened.reset();

  set_current_sketch(image_stem);
  create_output_folders();
  iteration_slider->setValue(worker.optimiser.k);
  std::cout << image_path << std::endl;
  const bool past_set_up = worker.step > step_optimiser_set_up;
  // A finished run shows its result as its end did.
  const bool run_ended = past_set_up && holds_fragments(network) && run_has_ended();
  if (!within_memory([&] {
        show_input_image();
        show_initial_curves();
        if (run_ended) show_refined_curves();
      })) {
    drop_drawing("Not enough memory to show the graph file " + path + ". Nothing is opened.");
    return;
  }
  if (past_set_up) {
    // Past the optimiser's set-up: as after Open Sketch, the run waits for Optimize, and
    // the sliders act on it.
    set_optimiser_controls(worker.optimiser.nb_it, worker.optimiser.lambda);
    const QSignalBlocker quiet(iteration_slider);
    iteration_slider->setValue(worker.optimiser.k);
    connect(&worker, SIGNAL(job_end()), this, SLOT(on_thread_end()));
    paused = false;
    // Optimize and the iteration slider start no run on it (whatever count the file held).
    if (!holds_fragments(network))
      show_opened(path + ": the curve network holds no fragment: nothing to optimise");
    else
      show_opened("Opened the graph " + path + ".");
    return;
  }
  worker.go = true;
  start_worker_at_its_step();
  show_opened("Opened the graph " + path + ".");
}

// The drawing read beside becomes the one shown (the view's drawing is empty and its
// worker stopped): records, worker block, images and pick index are moved in, not read
// again.
void gl_widget::take_over(opened_graph& opened) {
  network.swap(opened.network);
  worker.take_loaded_state(opened.worker);
  input_image = opened.input_image;
  region_image = opened.region_image;
  pick_index = std::move(opened.pick_index);
  image_path = opened.stored_path;
  image_stem = opened.stored_stem;
}

void gl_widget::show_opened(const std::string& note) {
  show_status(freeze_ended_ ? note + " " + freeze_mode_ended : note);
  freeze_ended_ = false;
}

// Network, selection, constraint sets and pick index emptied. Freeze mode, whose picks
// add to the emptied set, ends with them.
void gl_widget::clear_drawing() {
  freeze_ended_ = interaction_mode == mode_freeze;
  if (freeze_ended_) interaction_mode = mode_split;
  run_end_done_ = false;
  memory_failure_.clear();
  network.clear();
  must_split.clear();
  must_merge.clear();
  fixed_curves.clear();
  selection.clear();
  pick_index.clear();
}

// Button back to "Optimize", worker told to stop, nothing drawn, optimiser controls
// disconnected (the next set-up connects them again).
void gl_widget::stop_current_drawing() {
  if (optimize_button != nullptr) optimize_button->setText("Optimize");
  request_worker_stop();
  view_transforms.clear();
  draw_list.clear();
  release_region_texture();
  disconnect_optimiser_controls();
}

// The last drawing's regions are not shown again (step 5 of the next one refreshes the
// drawable): their texture's pixels go now, not after the next extraction's largest step.
void gl_widget::release_region_texture() {
  auto found = scene.find("img_region_color_border");
  if (!gl_ready_ || found == scene.end()) return;
  makeCurrent();
  static_cast<Image_tex*>(found->second)->image->release_pixels();
}

// Loads the sketch at path into `sketch` and judges its ink as the batch program does.
// Returns why the drawing is not opened (the reason load_sketch gives, a sketch all ink, a
// sketch without ink), or "" with `advice` set when most of it is ink under the threshold.
std::string gl_widget::read_sketch_to_trace(const std::string& path, cv::Mat& sketch, std::string& advice) {
  const std::string refused = " Nothing is opened.";
  std::string why;
  if (!load_sketch(path.c_str(), &sketch, &why)) return "Cannot read the image " + path + ": " + why + "." + refused;
  const sketch_ink_check ink = check_sketch_ink(sketch, read_ink_threshold(), path);
  advice = ink.advice;
  if (!ink.all_ink.empty()) return (ink.advice.empty() ? "" : ink.advice + ".\n") + ink.all_ink + "." + refused;
  if (!ink.no_ink.empty()) return ink.no_ink + "." + refused;
  return {};
}

std::string gl_widget::ask_for_image() {
  const QString answer = QFileDialog::getOpenFileName(parentWidget(), tr("Open File"), start_folder(),
                                                      tr("Images (*.png *.jpg);;All (*.*)"));
  return answer.toStdString();
}

// The output root, the image's folder in it and the folders of the end-of-run pictures;
// failures are ignored (the writers then say which file they could not create).
void gl_widget::create_output_folders() {
  QDir().mkdir(QString::fromStdString(output_root));
  QDir().mkdir(QString::fromStdString(output_root + image_stem));
  for (const char* folder : {"tmp/recuit_end", "tmp/recuit_final_snap"}) {
    std::error_code ec;
    std::filesystem::create_directories(output_root + folder, ec);
  }
}

// The sketch whose path the file stores, still the one the drawing was made on as far as
// the file tells (saved_sketch_change: its size, and the pixels taken for ink): the
// layers' windows and the region picture are cut from that image.
std::string gl_widget::load_stored_sketch(const std::string& path, opened_graph& opened) {
  std::string why;
  if (!load_sketch(opened.stored_path.c_str(), &opened.input_image, &why))
    return "Cannot read the image " + opened.stored_path + " of the graph file " + path + ": " + why + ".";
  const std::string change = saved_sketch_change(opened.input_image, opened.worker.rows, opened.worker.cols,
                                                 opened.worker.layers, read_ink_threshold());
  if (!change.empty())
    return "The sketch " + opened.stored_path + " of the graph file " + path +
           " has changed since the drawing was saved: " + change + ".";
  return {};
}

// What the view makes of a drawing before it shows it: the curves refitted at their
// junctions, the pick index (once the extraction has linked the network), and the region
// picture the extraction paints into. The file holds no region picture: a drawing saved
// before its regions were shown resumes on a blank one; past that step nothing shows it
// any more. It is held in the bytes it shows.
void gl_widget::prepare_for_view(opened_graph& opened) {
  {
    // The drawing shown may still run: the new one, which opens with no constraint, is
    // fitted without reading the constraint sets, which that run writes.
    const without_view_constraints none;
    for (layer_graph& lg : opened.network) lg.fit_joined_curves();
  }
  // Steps 7 to 9 still to run build the network anew and split its fragments: picks wait
  // for the index that the confirmation of step 9 makes, as after Open Sketch.
  if (opened.worker.step > step_network_link) opened.pick_index = build_pick_index(opened.network);
  if (opened.worker.step <= step_nodes)
    opened.region_image = cv::Mat(opened.input_image.size(), CV_8UC3, cv::Scalar(0, 0, 0));
  else
    opened.region_image = cv::Mat(0, 0, CV_32FC3);
}

// Reads path into `opened`: the records, the sketch they name, what the view makes of
// them. Returns an empty text, or why the file opens nothing, naming it; a failure to get
// memory is thrown on.
std::string gl_widget::read_graph_beside(const std::string& path, opened_graph& opened) {
  std::string problem =
      read_graph_records(path, opened.network, opened.worker, opened.stored_path, opened.stored_stem);
  if (problem.empty()) problem = load_stored_sketch(path, opened);
  if (problem.empty()) prepare_for_view(opened);
  return problem;
}

// An empty drawing and a worker at step 0 that confirms nothing yet.
void gl_widget::reset_worker() {
  clear_drawing();
  disconnect(&worker, SIGNAL(job_end()), this, SLOT(on_thread_end()));
  worker.reset();
}

// Nothing half-loaded stays behind: the view is empty, and the user is told why.
void gl_widget::drop_drawing(const std::string& problem) {
  reset_worker();
  forget_image();
  show_problem(problem);
}

void gl_widget::forget_image() {
  input_image = cv::Mat(0, 0, CV_32FC1);
  image_path.clear();
  image_stem.clear();
  clear_current_sketch();
  resizeGL(width(), height());
  updateGL();
}

void gl_widget::start_worker_at_its_step() {
  connect(&worker, SIGNAL(job_end()), this, SLOT(on_thread_end()));
  // A pause left from the last drawing would hold this one after its first step.
  paused = false;
  worker.stop = false;
  start_worker_thread();
}
