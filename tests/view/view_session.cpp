/*
 * Drives a gl_widget view in Qt tests: the session builds the view with its alpha sliders and
 * optimize button, and records the step and k the worker reports at each job end. File paths are
 * pushed to dialogs.files before the matching view action is called. Waits poll through QTest, so
 * queued slots run while a test waits.
 */
#include "view_session.h"

#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/q_slider_change_alpha.h"
#include "app/queued_signal_order.h"
#include "qt_support/view_frame.h"

namespace view_test {

namespace fs = std::filesystem;

session::session(int nb_it, int width, int height)
    : folder("view", nb_it), view_owner(std::make_unique<gl_widget>(nullptr)), view(*view_owner) {
  main_gl_widget = &view;
  slider_owner = std::make_unique<QWidget>();
  for (q_slider_change_alpha*& s : sliders) {
    s = new q_slider_change_alpha(Qt::Horizontal, slider_owner.get());
    s->setRange(0, 255);
    s->setValue(255);
    view.alpha_sliders.push_back(s);
  }
  // The second slider starts fully transparent; the others stay at 255.
  sliders[1]->setValue(0);
  optimize_button = new QPushButton("Optimize", slider_owner.get());
  view.optimize_button = optimize_button;
  // Connected before the view's own confirmation, so it runs first, while the worker waits;
  // queued to the view, which drops what an old worker left queued when it joins it.
  QObject::connect(&view.worker, &data_thread::job_end, &view,
                   [this] {
                     in_queued_slot(&view.worker);
                     confirmed_steps.push_back(view.worker.step);
                     confirmed_k.push_back(view.worker.optimiser.k);
                   }, Qt::QueuedConnection);
  view.resize(width, height);
  view.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
}

session::~session() {
  // The view is touched only while still owned, since after close_view the view reference no
  // longer points at a live widget.
  if (view_owner) view.stop_and_join_worker();
  main_gl_widget = nullptr;
}

void session::close_view() {
  view.close();
  // After this, the session must not call methods that use view.
  view_owner.reset();
  main_gl_widget = nullptr;
}

void session::open_sketch(const std::string& path) {
  dialogs.files.push_back(path);
  view.open_file();
}

void session::open_graph(const std::string& path) {
  dialogs.files.push_back(path);
  view.open_graph();
}

void session::save_graph(const std::string& path) {
  dialogs.files.push_back(path);
  view.save_graph();
}

void session::press_optimize() {
  // Ignored until the worker is past step 10: at step 10 it returns, at step 11 it acts.
  if (view.worker.step <= 10) return;
  view.interaction_mode = 1;
  // The button text decides the action, so pressing twice pauses a resumed run.
  if (optimize_button->text() == "Optimize")
    view.resume_run();
  else
    view.pause_run();
}

bool session::wait_for(const std::function<bool()>& done, int timeout_ms) {
  return QTest::qWaitFor(done, timeout_ms);
}

bool session::wait_for_step(int step, int timeout_ms) {
  return wait_for([&] {
    // Any recorded step counts, not only the latest, so an overtaken step still matches.
    for (int s : confirmed_steps)
      if (s == step) return true;
    return false;
  }, timeout_ms);
}

bool session::wait_for_run_end(int timeout_ms) {
  // A run counts as ended once the view holds no threads.
  return wait_for([&] { return view.threads.empty(); }, timeout_ms);
}

cv::Mat session::read_frame() { return qt_test::read_view_frame(view); }

void save_test_picture(const cv::Mat& bgra, const std::string& name) {
  const fs::path folder = fs::path(VELLUMTRACE_BINARY_DIR) / "view_test_pictures";
  fs::create_directories(folder);
  cv::Mat bgr;
  // The alpha channel is dropped before writing.
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  cv::imwrite((folder / name).string(), bgr);
}

std::size_t curve_count(const curve_network& network) {
  std::size_t n = 0;
  // Sums curves over all layer graphs; an empty network gives 0.
  for (const layer_graph& lg : network) n += lg.curves.size();
  return n;
}

}  // namespace view_test
