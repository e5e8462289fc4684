// Split, Merge and Freeze that change nothing leave the network and the view as they
// were: no result curves appear before any Optimize.

#include "window_session.h"

#include <sstream>
#include <string>

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "app/q_slider_change_alpha.h"

namespace {

using window_test::window_session;

std::string network_bytes(const curve_network& network) {
  std::ostringstream out;
  for (const layer_graph& lg : network) lg.write(out);
  return out.str();
}

// Pixels of the view's frame in the result curves' blue (BGRA).
int blue_pixels(const cv::Mat& frame) {
  cv::Mat mask;
  cv::inRange(frame, cv::Scalar(200, 0, 0, 0), cv::Scalar(255, 90, 90, 255), mask);
  return cv::countNonZero(mask);
}

TEST(RefusedEdit, RefusedMergeSplitAndFreezeLeaveTheNetworkAndShowNoResult) {
  window_session s(100);
  ASSERT_TRUE(s.open_sketch(s.folder.add_example("boat.png")));
  const auto [p, q] = window_test::neighbouring_keys(*s.gl);
  ASSERT_TRUE(p && q);
  const QPoint at_p = s.widget_point(s.index_midpoint(p)), at_q = s.widget_point(s.index_midpoint(q));
  const std::string before = network_bytes(s.gl->network);

  struct row {
    const char* button;
    std::vector<QPoint> picks;
    bool refused;  // no usable pair: no edit is even tried
  };
  const row rows[] = {
      {"Merge", {at_p, at_p}, true},  // one fragment twice
      {"Split", {at_p, at_p}, true},
      {"Merge", {}, true},            // nothing picked
      {"Split", {at_p}, true},        // no pair
      {"Freeze", {}, true},
      {"Unselect", {}, true},
      {"Split", {at_p, at_q}, false},  // kept apart, and they are: only the constraint
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.button);
    for (const QPoint& at : r.picks) s.ctrl_click(at);
    testing::internal::CaptureStdout();
    s.press(r.button);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(network_bytes(s.gl->network), before);
    if (r.refused) {
      EXPECT_EQ(said.find("split"), std::string::npos) << said;
    }
    EXPECT_EQ(s.gl->scene.count("bezier_ctp_rec_3"), 0u) << "result curves before any Optimize";
  }
  // With the initial curves and the sketch faded out, nothing blue is drawn.
  s.gl->alpha_sliders[0]->setValue(0);
  s.gl->alpha_sliders[2]->setValue(0);
  const cv::Mat frame = s.read_frame();
  window_test::save_test_picture(frame, "refused_edits.png");
  EXPECT_EQ(blue_pixels(frame), 0);
  EXPECT_EQ(s.gl->worker.step, 11);
}

}  // namespace
