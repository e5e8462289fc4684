// Opening a sketch or a .graph file, saving, and the confirmation of every worker step.
#include "app/gl_widget.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>

#include "app/out_of_memory.h"
#include "app/q_slider_change_alpha.h"
#include "app/queued_signal_order.h"
#include "app/run_end_passes.h"
#include "app/selection_edits.h"
#include "app/drawing_file.h"
#include "app/worker_steps.h"
#include "gl/texture.h"
#include "io/output_names.h"
#include "io/replacing_file.h"
#include "io/svg_pictures.h"
#include "pipeline/extract_layers.h"
#include "pipeline/load_sketch.h"
#include "pipeline/saved_sketch_check.h"
#include "pipeline/sketch_ink_check.h"

namespace {

// Display sliders in the order the main window appends them.
enum display_slider { input_slider = 0, region_slider = 1, initial_slider = 2, output_slider = 3 };

const glm::vec3 red(1, 0, 0);
const glm::vec3 blue(0, 0, 1);

// First word of config/default_dir_open.conf; empty without the file.
QString start_folder() {
  std::ifstream in("config/default_dir_open.conf");
  std::string folder;
  in >> folder;
  return QString::fromStdString(folder);
}

const char* const keeps_drawing =
    "\nThe drawing shown before stays; open a smaller sketch, or close other programs and try again.";

// Reads a .graph file's image path and stem, its layer graphs into network and its worker
// block into worker. Returns an empty text, or what went wrong, naming the file; a
// failure to get memory is thrown on.
std::string read_graph_records(const std::string& path, curve_network& network, data_thread& worker,
                               std::string& stored_path, std::string& stored_stem);

}  // namespace

// Shown before it is printed, so that whoever reads the line on standard output finds it
// on the status bar; it stays there until the next note (the window shows it again after
// a menu's status tip).
void gl_widget::show_on_status_bar(const std::string& text) {
  status_note_ = text;
  auto* main_window = qobject_cast<QMainWindow*>(window());
  if (main_window == nullptr) return;
  QStatusBar* bar = main_window->statusBar();
  bar->showMessage(QString::fromStdString(text));
  bar->repaint();
}

void gl_widget::show_status(const std::string& text) {
  show_on_status_bar(text);
  std::cout << text << std::endl;
}

// A problem the user must see: the status bar (so that it shows no older outcome), one
// line on standard error and a message box.
void gl_widget::show_problem(const std::string& text) {
  show_on_status_bar(QString::fromStdString(text).replace('\n', ' ').toStdString());
  std::cerr << text << std::endl;
  QMessageBox::warning(parentWidget(), "Vellumtrace", QString::fromStdString(text));
}

// ---- worker control ----------------------------------------------------------------

void gl_widget::request_worker_stop() {
  std::lock_guard<std::mutex> lock(worker.mtx);
  worker.stop = true;
  worker.go = true;
  worker.cv.notify_all();
}

void gl_widget::join_worker_threads() {
  for (std::thread& t : threads) t.join();
  threads.clear();
  worker_released_ = false;
  // A confirmation the old worker queued before it left would release the next one
  // without its step being shown.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void gl_widget::start_worker_thread() {
  threads.emplace_back(&data_thread::run, &worker);
  worker_released_ = true;
}

void gl_widget::disconnect_optimiser_controls() {
  disconnect(lambda_spin_box, SIGNAL(valueChanged(double)), this, SLOT(on_change_nb_lambda_1(double)));
  disconnect(iteration_slider, SIGNAL(valueChanged(int)), this, SLOT(on_change_nb_iteration(int)));
}

// The optimiser's set-up (step 10) hands over its iteration count and lambda.
void gl_widget::set_optimiser_controls(int nb_it, float lambda) {
  in_queued_slot(this);
  iteration_slider->setMaximum(nb_it);
  iteration_slider->setMinimum(0);
  iteration_slider->setValue(0);
  iteration_slider->setMaximum(nb_it);
  iteration_slider->setMinimum(0);
  lambda_spin_box->setDecimals(2);
  lambda_spin_box->setSingleStep(0.01);
  lambda_spin_box->setMinimum(0);
  lambda_spin_box->setMaximum(1000);
  lambda_spin_box->setValue(lambda);
  disconnect(lambda_spin_box, SIGNAL(valueChanged(double)), this, SLOT(on_change_nb_lambda_1(double)));
  pending_lambda = -1;
  connect(lambda_spin_box, SIGNAL(valueChanged(double)), this, SLOT(on_change_nb_lambda_1(double)));
  disconnect(iteration_slider, SIGNAL(valueChanged(int)), this, SLOT(on_change_nb_iteration(int)));
  pending_iteration = -1;
  connect(iteration_slider, SIGNAL(valueChanged(int)), this, SLOT(on_change_nb_iteration(int)));
  show_lambda_in_use(lambda);
}

// The set-up and a reopened file replace lambda; the balance slider follows, so that it
// never shows a value the run does not use. Not a move of the user's: no slot runs.
void gl_widget::show_lambda_in_use(float lambda) {
  if (balance_slider == nullptr) return;
  const QSignalBlocker quiet(balance_slider);
  balance_slider->setValue(static_cast<int>(static_cast<float>(balance_slider->maximum()) * lambda));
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

void gl_widget::rebuild_pick_index() { pick_index = build_pick_index(network); }

void gl_widget::show_opened(const std::string& note) {
  show_status(freeze_ended_ ? note + " " + freeze_mode_ended : note);
  freeze_ended_ = false;
}

void gl_widget::show_input_image() {
  // The view's keys work on the new drawing at once, whichever control had the focus. The
  // window may not be active yet (the file dialog has just closed): it gives the view
  // the focus once it is.
  setFocus(Qt::OtherFocusReason);
  resizeGL(width(), height());
  if (gl_ready_) {
    makeCurrent();
    Image_tex* image = make_image_tex(input_image, "input_image", 0.9f);
    if (alpha_sliders.size() > input_slider) alpha_sliders[input_slider]->set_target(&image->alpha);
  }
  updateGL();
}

// ---- opening -----------------------------------------------------------------------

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

namespace {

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

void gl_widget::show_initial_curves() {
  if (!gl_ready_) return;
  makeCurrent();
  const std::array<float*, 4> alphas = build_curve_drawables(&vbo_initial, "bezier_ctp_ini", 0.8f, red);
  if (alpha_sliders.size() > initial_slider) alpha_sliders[initial_slider]->set_targets(alphas);
}

void gl_widget::start_worker_at_its_step() {
  connect(&worker, SIGNAL(job_end()), this, SLOT(on_thread_end()));
  // A pause left from the last drawing would hold this one after its first step.
  paused = false;
  worker.stop = false;
  start_worker_thread();
}

// ---- saving ------------------------------------------------------------------------

void gl_widget::save_graph() {
  // Without a drawing the file would hold no image path and could not be reopened.
  if (image_path.empty()) {
    show_status("Nothing to save: open a sketch or a graph first.");
    return;
  }
  if (drawing_held()) return;
  const QString answer = QFileDialog::getSaveFileName(parentWidget(), tr("Save File"), start_folder(),
                                                      tr("Graph (*.graph *.graph);;All (*.*)"));
  if (answer.isEmpty()) return;
  // The open dialog lists only names ending in ".graph".
  const std::string path = answer.toStdString() + (QFileInfo(answer).suffix().isEmpty() ? ".graph" : "");
  bool written = false;
  std::string why;
  if (!with_worker_waiting([&] { written = write_graph_file(path, why); })) return;
  if (!written)
    show_problem("Cannot write the graph file " + path + ". " + why + "; nothing on disk was changed.");
  else
    show_status("Saved the drawing to " + path + ".");
}

// A step in progress changes the network and the layers: let it finish, and hold the
// worker at its confirmation until the file is written.
void gl_widget::wait_for_worker_to_wait() {
  if (threads.empty() || !worker_released_) return;
  holding_for_save_ = true;
  while (worker_released_ && !threads.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A save that fails half way must not cost the drawing saved there before.
bool gl_widget::write_graph_file(const std::string& path, std::string& why) {
  replacing_file file(path);
  write_drawing(file.out(), image_path, image_stem, network, worker);
  const bool written = file.commit();
  why = file.error();
  return written;
}

// ---- the handshake -----------------------------------------------------------------

void gl_widget::on_change_nb_iteration(int n) {
  pending_iteration = n;
  if (drawing_held()) return;
  const std::string from = "iteration " + std::to_string(n);
  if (!threads.empty()) {
    // Taken at the worker's next confirmation, which a held run waits for.
    if (paused || worker.step == step_set_up_done)
      show_status("The run will go on from " + from + " when Optimize is pressed.");
    else
      show_status("The run goes on from " + from + ": Pause holds it.");
    return;
  }
  // Only a drawing past the optimiser's set-up can continue its run.
  if (worker.step <= step_optimiser_set_up || input_image.empty()) return;
  if (!holds_fragments(network)) {
    show_status("The curve network holds no fragment: nothing to optimise.");
    return;
  }
  start_optimiser_slices();
  show_status("The run goes on from " + from + ": Pause holds it.");
}

bool gl_widget::run_has_ended() const {
  return worker.step > step_optimiser_set_up && worker.optimiser.k >= worker.optimiser.nb_it;
}

bool gl_widget::resume_run() {
  paused = false;
  if (threads.empty()) {
    // A drawing reopened past the set-up, or a finished run: a worker starts only when
    // iterations are left.
    if (input_image.empty() || worker.step <= step_optimiser_set_up || !holds_fragments(network)) return false;
    if (run_has_ended()) {
      if (run_end_done_) return false;
      end_finished_run();
      return true;
    }
    if (worker.step == step_set_up_done) worker.step = step_first_slice;
    start_optimiser_slices();
    return true;
  }
  if (worker.step == step_set_up_done) worker.step = step_first_slice;
  if (optimize_button != nullptr) optimize_button->setText("Pause");
  // A worker inside a step is released by that step's own confirmation; only one that
  // waits is released here.
  if (!worker_released_) on_thread_end();
  return true;
}

void gl_widget::pause_run() {
  paused = true;
  if (optimize_button != nullptr) optimize_button->setText("Optimize");
}

void gl_widget::start_optimiser_slices() {
  paused = false;
  worker.stop = false;
  if (optimize_button != nullptr) optimize_button->setText("Pause");
  start_worker_thread();
}

void gl_widget::on_thread_end() {
  in_queued_slot(&worker);
  // The worker has finished a step and waits (or is about to).
  worker_released_ = false;
  // The stop of this drawing was asked for (a new drawing, Exit): nothing of it is
  // finished or written any more.
  if (worker.stop) return;
  if (worker.out_of_memory) {
    end_step_out_of_memory();
    return;
  }
  if (holding_for_save_) return;
  if (worker.step == step_set_up_done) return;
  if (paused) {
    print_energy_and_curve_count();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(worker.mtx);
    apply_pending_values();
    if (!worker.stop) {
      if (worker.optimiser.k == worker.optimiser.nb_it)
        end_run_under_lock();
      else
        refresh_step_display(worker.step - 1);
    }
    worker.go = true;
    worker_released_ = !worker.stop;
    worker.cv.notify_all();
  }
  updateGL();
  if (!worker.stop) return;
  std::string why;
  const bool written = finish_run(why);
  show_status(run_end_note("The run has ended", written, why));
}

bool gl_widget::drawing_held() {
  if (memory_failure_.empty()) return false;
  show_status("This drawing ran out of memory and is held: open a smaller sketch, or close other programs and open it again.");
  return true;
}

void gl_widget::end_step_out_of_memory() {
  const int failed_step = worker.step;
  worker.out_of_memory = false;
  holding_for_save_ = false;
  join_worker_threads();
  paused = false;
  if (optimize_button != nullptr) optimize_button->setText("Optimize");
  // Nothing goes on with the held drawing: its raster layers, the largest part, go now,
  // so that the next drawing has their room. The view draws from its own buffers.
  worker.layers.clear();
  region_image.release();
  const std::string stage = failed_step <= step_network_link        ? "extraction step " + std::to_string(failed_step)
                            : failed_step == step_optimiser_set_up ? "the optimiser's set-up"
                                                                   : "the optimisation";
  // Most of the page taken for ink is the usual reason; its advice names a threshold.
  std::string advice;
  within_memory([&] { advice = mostly_ink_advice(input_image, read_ink_threshold(), image_path); });
  memory_failure_ = "Not enough memory to trace the sketch " + image_path + " (" + stage + ")." +
                    (advice.empty() ? "" : "\n" + advice + ".") +
                    "\nThe run is stopped and the view keeps what it showed; open a smaller sketch, or close "
                    "other programs and open this one again.";
  show_problem(memory_failure_);
}

void gl_widget::apply_pending_values() {
  if (pending_iteration != -1) {
    worker.optimiser.k = pending_iteration;
    pending_iteration = -1;
  }
  if (pending_lambda != -1) {
    worker.optimiser.lambda = pending_lambda;
    pending_lambda = -1;
  }
  // The slider follows the counter; that echo is no choice of the user's.
  const QSignalBlocker quiet(iteration_slider);
  iteration_slider->setValue(worker.optimiser.k);
}

void gl_widget::print_energy_and_curve_count() const {
  std::size_t nb_curve = 0;
  for (const layer_graph& lg : network) nb_curve += lg.curves.size();
  std::cout << std::endl << std::endl << "Energy: " << worker.optimiser.E << std::endl
            << "Number of curves:" << nb_curve << std::endl << std::endl;
}

void gl_widget::refresh_step_display(int finished_step) {
  if (gl_ready_) makeCurrent();
  switch (finished_step) {
    case step_nodes:
      if (gl_ready_) {
        Image_tex* regions = make_image_tex_colour(region_image, "img_region_color_border", 0.84f);
        if (alpha_sliders.size() > region_slider) alpha_sliders[region_slider]->set_target(&regions->alpha);
        // The texture is what is shown from now on; the later steps' painting into the
        // picture (the nodes of step 6) is never shown, and the picture holds 12 bytes a
        // pixel of the doubled sketch through the network's build.
        region_image.release();
      }
      break;
    case step_network_link:
      for (layer_graph& lg : network) lg.fit_joined_curves();
      show_initial_curves();
      rebuild_pick_index();
      break;
    default:
      if (finished_step >= step_optimiser_set_up) show_refined_curves();
      break;
  }
}

// Whichever refresh makes the set first (a drawing reopened past its first slice makes
// it at a later one), it is drawn blue over the initial curves and follows Output.
void gl_widget::show_refined_curves() {
  if (!gl_ready_) return;
  makeCurrent();
  const std::array<float*, 4> alphas = build_curve_drawables(&vbo_result, "bezier_ctp_rec", 0.78f, blue);
  if (alpha_sliders.size() > output_slider) alpha_sliders[output_slider]->set_targets(alphas);
}

// ---- the end of a run --------------------------------------------------------------

// Under the worker's mutex, the worker waiting.
void gl_widget::end_run_under_lock() {
  fit_run_end(network);
  show_refined_curves();
  worker.stop = true;
  network.write_recuit_end("");
  print_fit_statistics();
}

void gl_widget::print_fit_statistics() const {
  float sum = 0, sum_sqrt = 0;
  std::size_t nb_curve = 0;
  for (const layer_graph& lg : network) {
    for (const curve& c : lg.curves) {
      ++nb_curve;
      const float e = static_cast<float>(c.mean_error);
      if (!std::isfinite(e)) continue;
      sum += e;
      const float r = std::sqrt(e);
      if (std::isfinite(r)) sum_sqrt += r;
    }
  }
  const float n = static_cast<float>(nb_curve);
  std::cout << "U_data=" << sum << " with /nb_curve: " << sum / n << std::endl;
  std::cout << "U_data_sqrt=" << sum_sqrt << " with /nb_curve: " << sum_sqrt / n << std::endl;
}

// A drawing reopened after its run had ended: that end, passes and result files, runs
// now, on this thread (there is no worker to hold).
void gl_widget::end_finished_run() {
  end_run_under_lock();
  updateGL();
  std::string why;
  const bool written = finish_run(why);
  show_status(run_end_note("The run had reached its last iteration", written, why));
}

// Where the result went, and that it holds no curve when it holds none: an empty picture
// is not announced as a result.
std::string gl_widget::run_end_note(const std::string& opening, bool written, const std::string& why) const {
  const std::string path = result_svg_path();
  if (!written) return opening + ", but its result could not be written to " + path + ": " + why + ".";
  std::size_t nb_curve = 0;
  for (const layer_graph& lg : network) nb_curve += lg.curves.size();
  if (nb_curve > 0) return opening + ": its result is written to " + path + ".";
  if (network.empty()) return opening + " with no curve: no result is written to " + path + ".";
  return opening + ": its result is written to " + path + "; it holds no curve.";
}

std::string gl_widget::result_svg_path() const {
  return output_root + image_stem + "/" + image_stem + "_bezier_end.svg";
}

// After the worker was released with stop set.
bool gl_widget::finish_run(std::string& why) {
  if (optimize_button != nullptr) optimize_button->setText("Optimize");
  float e1 = 0, e2 = 0;
  finish_run_passes(network, e1, e2);
  std::cout << "energy : " << e1 << " " << e2 << std::endl;
  const bool written = write_curves_svg(network, result_svg_path(), false, &why);
  for (std::thread& t : threads) t.join();
  print_energy_and_curve_count();
  threads.clear();
  worker_released_ = false;
  run_end_done_ = true;
  return written;
}
