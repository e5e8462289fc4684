// Opening: Open Sketch and Recompute, Open Graph (the file read and checked beside the
// drawing shown, then taken over), the emptying of the drawing shown, and the start of the
// worker of an opened drawing.
#include "app/gl_widget.h"

#include <filesystem>
#include <iostream>

#include <QFileDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/out_of_memory.h"
#include "app/reopened_drawing.h"
#include "app/selection_edits.h"
#include "app/worker_steps.h"
#include "gl/texture.h"
#include "graph/config_values.h"
#include "io/output_names.h"
#include "pipeline/extract_layers.h"
#include "pipeline/load_sketch.h"
#include "pipeline/sketch_ink_check.h"

namespace {

const char* const keeps_drawing =
    "\nThe drawing shown before stays; open a smaller sketch, or close other programs and try again.";

}  // namespace

// First word of config/default_dir_open.conf; empty without the file.
QString gl_widget::start_folder() {
  std::istringstream in;
  open_config_file("config/default_dir_open.conf", in);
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
  // A new sketch's name without its extension names the folder of its results below the
  // output root; Recompute keeps the drawing's, which a reopened file stores.
  const std::string stem = ask_for_new_file ? image_stem_of(path) : image_stem;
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

void gl_widget::open_graph() {
  // Asked first, as for a sketch: cancelling keeps the current drawing.
  const QString answer = QFileDialog::getOpenFileName(parentWidget(), tr("Open File"), start_folder(),
                                                      tr("Graph (*.graph *.graph);;All (*.*)"));
  if (answer.isEmpty()) return;
  const std::string path = answer.toStdString();
  // Read whole beside the current drawing, which a refused file, or one too large for the
  // memory left, keeps with its edits and its run.
  std::unique_ptr<reopened_drawing> opened;
  pick_index_map opened_index;
  reopen_outcome outcome;
  if (!within_memory([&] {
        opened = std::make_unique<reopened_drawing>();
        outcome = reopen_drawing(path, *opened);
        // Steps 7 to 9 still to run build the network anew and split its fragments:
        // picks wait for the index that the confirmation of step 9 makes, as after Open
        // Sketch.
        if (outcome.refusal.empty() && opened->worker.step > step_network_link)
          opened_index = build_pick_index(opened->network);
      })) {
    opened.reset();
    show_problem("Not enough memory to open the graph file " + path + "." + keeps_drawing);
    return;
  }
  if (!outcome.refusal.empty()) {
    opened.reset();
    show_problem(outcome.refusal + " Nothing is opened.");
    return;
  }
  stop_current_drawing();
  join_worker_threads();
  pending_iteration = -1;
  pending_lambda = -1;
  reset_worker();
  take_over(*opened, opened_index);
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
void gl_widget::take_over(reopened_drawing& opened, pick_index_map& opened_index) {
  network.swap(opened.network);
  worker.take_loaded_state(opened.worker);
  input_image = opened.input_image;
  region_image = opened.region_image;
  pick_index = std::move(opened_index);
  image_path = opened.image_path;
  image_stem = opened.stem;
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
// failures are ignored (the writers then say which file they could not create). The
// folder's name is the stem's bytes, as the pictures' names are.
void gl_widget::create_output_folders() {
  std::error_code ec;
  std::filesystem::create_directory(output_root, ec);
  std::filesystem::create_directory(output_root + image_stem, ec);
  for (const char* folder : {"tmp/recuit_end", "tmp/recuit_final_snap"})
    std::filesystem::create_directories(output_root + folder, ec);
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
