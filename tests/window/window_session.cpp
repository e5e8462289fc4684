/*
 * Drives the main window in tests: the constructor builds and shows it, copies the worker's step
 * into confirmed_step at each job_end and makes it the active window. Helpers find actions and
 * buttons by their text and send keys, clicks, wheel turns and drags as Qt events. open_sketch and
 * save_graph queue a path on the dialog answerer before typing the shortcut, so the dialog that
 * opens gets that path. wait_for_set_up polls until the worker's set-up has reached the GUI
 * thread, and the free functions search a drawing's pick index and curves.
 */
#include "window_session.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/queued_signal_order.h"
#include "graph/bezier.h"
#include "qt_support/view_frame.h"

namespace window_test {

namespace fs = std::filesystem;

window_session::window_session(int nb_it, int size) : folder("window", nb_it) {
  window = std::make_unique<MainWindows>();
  gl = window->gl;
  // Queued to the view, which drops what an old worker left queued when it joins it.
  QObject::connect(&gl->worker, &data_thread::job_end, gl, [this] {
    in_queued_slot(&gl->worker);
    // Recorded for wait_for_set_up; open_sketch sets it to -1 first, so a step 11 left by an
    // earlier drawing does not count.
    confirmed_step = gl->worker.step;
  }, Qt::QueuedConnection);
  window->resize(size, size);
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Other test processes on the same display may hold its focus; Qt's notion of the
  // active window is what shortcuts and focus need.
  QApplication::setActiveWindow(window.get());
}

// Closes and destroys the window before clearing the global main_gl_widget that its constructor
// set; a session whose window is already gone skips the close.
window_session::~window_session() {
  if (window) {
    window->close();
    window.reset();
  }
  main_gl_widget = nullptr;
}

// Returns the first of the window's actions whose text equals text exactly; with none it records a
// non-fatal failure and returns null.
QAction* window_session::action(const QString& text) const {
  for (QAction* a : window->findChildren<QAction*>())
    if (a->text() == text) return a;
  ADD_FAILURE() << "no action " << text.toStdString();
  return nullptr;
}

QPushButton* window_session::button(const QString& text) const {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// Found by object name, not by text.
QSlider* window_session::balance_slider() const { return window->findChild<QSlider*>("balance_slider"); }

void window_session::press(const QString& button_text) const {
  QTest::mouseClick(button(button_text), Qt::LeftButton);
}

bool window_session::open_sketch(const std::string& path) {
  dialogs.files.push_back(path);
  confirmed_step = -1;
  type(Qt::Key_O, Qt::ControlModifier);
  return wait_for_set_up();
}

// With no file written at path the stream fails and the string is empty; a file left earlier at
// that path would be read instead.
std::string window_session::save_graph(const std::string& path) {
  dialogs.files.push_back(path);
  type(Qt::Key_S, Qt::ControlModifier);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool window_session::wait_for_set_up() {
  // Step 11 is reached on the worker thread before the GUI thread has taken the set-up's
  // queued calls (controls, then the confirmation that builds the pick index); the
  // worker's own fields are read once it waits there, or once there is no worker.
  return wait_for([&] {
    // All three must hold: step 11 confirmed or no worker thread, a non-empty pick index, and the
    // iteration slider's maximum equal to the optimiser's nb_it.
    return (confirmed_step == 11 || gl->threads.empty()) && !gl->pick_index.empty() &&
           gl->iteration_slider->maximum() == gl->worker.optimiser.nb_it;
  });
}

bool window_session::wait_for(const std::function<bool()>& done, int timeout_ms) const {
  return QTest::qWaitFor(done, timeout_ms);
}

// With no pan and zoom 1, a viewport of (0, 0, 400, 400), a widget 400 high and an image 200 rows
// high, p.y = 50 gives v = 0.25, ndc_y = 0.5 and y_up = 300, so widget y = 100, since GL counts
// rows from the bottom.
QPoint window_session::widget_point(glm::dvec2 p) const {
  const double u = p.x / gl->input_image.cols, v = p.y / gl->input_image.rows;
  const double ndc_x = (2 * u - 1 + gl->pan_x) * gl->zoom;
  const double ndc_y = (1 - 2 * v + gl->pan_y) * gl->zoom;
  const float* vp = gl->viewport;
  const double x = vp[0] + (ndc_x + 1) / 2 * vp[2];
  const double y_up = vp[1] + (ndc_y + 1) / 2 * vp[3];
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(gl->height() - y_up))};
}

glm::dvec2 window_session::index_midpoint(f_curve* f) const {
  for (const auto& [layer, entries] : gl->pick_index) {
    const auto it = entries.find(f);
    // A curve of n control points has degree n - 1 and is evaluated at t = 0.5.
    if (it != entries.end()) return bezier_eval(static_cast<int>(it->second.size()) - 1, it->second.data(), 0.5);
  }
  ADD_FAILURE() << "fragment without index entry";
  return {};
}

void window_session::type(int key, Qt::KeyboardModifiers modifiers) const {
  // Made active again before each key, since focus may have moved since the constructor.
  QApplication::setActiveWindow(window.get());  // see the constructor
  QTest::keyClick(window.get(), static_cast<Qt::Key>(key), modifiers);
}

void window_session::ctrl_click(QPoint at) const {
  QTest::mouseClick(gl, Qt::LeftButton, Qt::ControlModifier, at);
}

void window_session::right_click(QPoint at) const { QTest::mouseClick(gl, Qt::RightButton, Qt::NoModifier, at); }

void window_session::wheel(int delta) const {
  const QPoint at(gl->width() / 2, gl->height() / 2);
  // A vertical angle delta at the widget's centre, with no pixel delta.
  QWheelEvent event(at, gl->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(gl, &event);
}

void window_session::drag(QPoint from, QPoint to) const {
  QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, from);
  // QTest's own move carries no button state; a user's drag does.
  for (int i = 1; i <= 4; ++i) {
    // Four moves at quarter steps: from (0, 0) to (8, 4) they reach (2, 1), (4, 2), (6, 3) and (8,
    // 4), each with the left button held.
    const QPoint at = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, at, gl->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &move);
  }
  QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, to);
}

cv::Mat window_session::read_frame() const { return qt_test::read_view_frame(*gl); }

cv::Mat window_session::screenshot() const {
  const cv::Mat frame = read_frame();
  QPixmap shot = window->grab();
  {
    // The painter is scoped so it ends before the pixmap is converted below.
    QPainter painter(&shot);
    const QImage view(frame.data, frame.cols, frame.rows, static_cast<int>(frame.step), QImage::Format_RGB32);  // the window shows no alpha
    painter.drawImage(gl->mapTo(window.get(), QPoint(0, 0)), view);
  }
  const QImage image = shot.toImage().convertToFormat(QImage::Format_ARGB32);
  // Cloned because the Mat only wraps the QImage's bits, which are freed on return.
  return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.bits()),
                 static_cast<std::size_t>(image.bytesPerLine()))
      .clone();
}

// Creates the folder if needed and overwrites a picture of the same name; imwrite picks the format
// from the name's extension.
std::string save_test_picture(const cv::Mat& picture, const std::string& name) {
  const fs::path folder = fs::path(VELLUMTRACE_BINARY_DIR) / "window_test_pictures";
  fs::create_directories(folder);
  const std::string path = (folder / name).string();
  cv::imwrite(path, picture);
  return path;
}

// Scans keyed fragments layer by layer and, for each junction of one, every end whose fragment is
// another keyed one outside besides; the first such pair found is returned.
std::pair<f_curve*, f_curve*> neighbouring_keys(const gl_widget& gl, const std::set<f_curve*>& besides) {
  for (const auto& [layer, entries] : gl.pick_index)
    for (f_curve& f : layer->f_curves) {
      if (!entries.count(&f) || besides.count(&f)) continue;
      for (const frag_conn* j : f.v_frag_conn)
        for (const frag_end& e : j->v_frag_end)
          if (e.fragment != &f && entries.count(e.fragment) && !besides.count(e.fragment)) return {&f, e.fragment};
    }
  return {nullptr, nullptr};
}

// Searches only a's curves for b.
bool on_one_curve(const f_curve* a, const f_curve* b) {
  for (const curve* c : a->v_curve)
    if (std::find(c->v_f_curve.begin(), c->v_f_curve.end(), b) != c->v_f_curve.end()) return true;
  return false;
}

}  // namespace window_test
