// The step handshake: the worker thread's start, stop and join, the confirmation of every
// worker step (on_thread_end) with the slider values it applies, Optimize and Pause, and
// the optimiser's controls that the set-up hands its values to.
#include "app/gl_widget.h"

#include <iostream>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/queued_signal_order.h"
#include "app/worker_steps.h"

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

run_resumption gl_widget::resume_run(const std::string& preface) {
  paused = false;
  if (threads.empty()) {
    // A drawing reopened past the set-up, or a finished run: a worker starts only when
    // iterations are left.
    if (input_image.empty() || worker.step <= step_optimiser_set_up || !holds_fragments(network))
      return run_resumption::nothing_to_run;
    if (run_has_ended()) {
      if (run_end_done_) return run_resumption::nothing_to_run;
      end_finished_run(preface);
      return run_resumption::ended;
    }
    if (worker.step == step_set_up_done) worker.step = step_first_slice;
    start_optimiser_slices();
    return run_resumption::goes_on;
  }
  if (worker.step == step_set_up_done) worker.step = step_first_slice;
  if (optimize_button != nullptr) optimize_button->setText("Pause");
  // A worker inside a step is released by that step's own confirmation; only one that
  // waits is released here, and one held at its last iteration ends the run now.
  if (!worker_released_) confirm_step(preface);
  return threads.empty() ? run_resumption::ended : run_resumption::goes_on;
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

void gl_widget::on_thread_end() { confirm_step(""); }

void gl_widget::confirm_step(const std::string& end_preface) {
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
  show_status(end_preface + run_end_note("The run has ended", written, why));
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
