// What the real program shows of a drawing: the zoom keys, the refined curves of a
// session that begins with Open Graph, and a drawing reopened after its run ended.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "window/real_session.h"

namespace {

using namespace real_x;

// A run short enough to end within the test.
class real_drawing_session : public real_session {
 protected:
  void prepare() override { std::ofstream(dir / "config" / "recuit.conf") << "recuit 200000 1 0.9999 0.25 0.01\n"; }

  // Starts the program again in the same X session: a fresh program, same folder.
  void restart() {
    key("Escape");
    ASSERT_TRUE(wait_until([&] { return app.exited(); }, 15000));
    app.start({VELLUMTRACE_GUI_EXE}, display, dir, dir / "app.log");
    ASSERT_TRUE(wait_until([&] { return find_main_window(); }, 60000)) << "no window of vellumtrace";
    pause_ms(500);
  }
};

// Pixels of the view that are not paper: the sketch's ink and the curves.
cv::Rect drawing_box(const cv::Mat& view) {
  cv::Mat grey, ink;
  cv::cvtColor(view, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, ink, 200, 255, cv::THRESH_BINARY_INV);
  return cv::boundingRect(ink);
}

// The refined curves (blue) and their end points (light blue).
cv::Mat blue_curves(const cv::Mat& view) {
  cv::Mat mask;
  cv::inRange(view, cv::Scalar(200, 0, 0), cv::Scalar(255, 60, 60), mask);
  return mask;
}
int light_blue_points(const cv::Mat& view) {
  cv::Mat mask;
  cv::inRange(view, cv::Scalar(230, 100, 100), cv::Scalar(255, 160, 160), mask);
  return cv::countNonZero(mask);
}

TEST_F(real_drawing_session, ZoomKeysTheRefinedCurvesAfterOpenGraphAndAReopenedFinishedRun) {
  cv::Mat opened;
  layout where;
  ASSERT_TRUE(open_sketch("house.png", opened, where));

  // "-" shrinks the drawing about the view's centre, step by step, and "+" brings it
  // back: from 1/2 to 1/3 and 1/4, never upside down at the same size or to a dot.
  click(where.view.width / 8, where.view.y + where.view.height / 2);
  const cv::Rect half = drawing_box(screenshot("half")(where.view));
  ASSERT_GT(half.width, 200) << "nothing drawn in " << (dir / "half.png");
  const struct {
    const char* key;
    double scale;  // of the drawing at zoom 1/2
  } zoom_steps[] = {{"minus", 2.0 / 3}, {"minus", 0.5}, {"plus", 2.0 / 3}, {"plus", 1}};
  int shot = 0;
  for (const auto& step : zoom_steps) {
    key(step.key);
    pause_ms(400);
    const std::string name = "zoom_" + std::to_string(shot++);
    const cv::Rect box = drawing_box(screenshot(name)(where.view));
    SCOPED_TRACE(name);
    EXPECT_NEAR(box.width, half.width * step.scale, half.width * 0.06);
    EXPECT_NEAR(box.height, half.height * step.scale, half.height * 0.06);
    EXPECT_NEAR(box.x + box.width / 2, half.x + half.width / 2, 12);
    EXPECT_NEAR(box.y + box.height / 2, half.y + half.height / 2, 12);
  }
  // Zoomed in to 1, "-" goes back to 1/2, not to 0.
  const cv::Mat back = screenshot("back");
  key("plus");
  pause_ms(400);
  key("minus");
  pause_ms(400);
  EXPECT_LT(differing_pixels(back(where.view), screenshot("in_and_out")(where.view)), 200);

  // Saved after the extraction; a fresh program opens it first: its run is drawn blue,
  // with the end points, as one from a sketch is.
  ASSERT_TRUE(saved_graph("extracted"));
  restart();
  answer_dialog("ctrl+g", "Open File", "extracted.graph");
  ASSERT_TRUE(wait_until([&] { return log().find("house.png") != std::string::npos; }, 10000)) << log();
  pause_ms(500);
  ASSERT_TRUE(find_layout(screenshot("reopened_extracted"), where));
  click(where.optimize.x, where.optimize.y);
  ASSERT_TRUE(wait_until([&] { return log().find("energy : ") != std::string::npos; }, 60000)) << log();
  pause_ms(800);
  const cv::Mat ended = screenshot("ended")(where.view);
  const cv::Mat ended_blue = blue_curves(ended);
  EXPECT_GT(cv::countNonZero(ended_blue), 1500) << "the refined curves are not blue in " << (dir / "ended.png");
  EXPECT_GT(light_blue_points(ended), 20) << "no end points in " << (dir / "ended.png");

  // Saved after the run ended and reopened: the result shows as the end showed it, and
  // Optimize writes its result picture and says so.
  ASSERT_TRUE(saved_graph("ended"));
  const fs::path result = dir / "out" / "house" / "house_bezier_end.svg";
  ASSERT_TRUE(fs::exists(result));
  fs::remove(result);
  const std::size_t opened_before = count_of(log(), "house.png");
  answer_dialog("ctrl+g", "Open File", "ended.graph");
  ASSERT_TRUE(wait_until([&] { return count_of(log(), "house.png") > opened_before; }, 10000)) << log();
  pause_ms(800);
  const cv::Mat reopened = screenshot("reopened_ended")(where.view);
  const cv::Mat reopened_blue = blue_curves(reopened);
  EXPECT_GT(cv::countNonZero(reopened_blue), 1500) << "no result in " << (dir / "reopened_ended.png");
  EXPECT_LT(differing_pixels(ended_blue, reopened_blue), cv::countNonZero(ended_blue) / 10)
      << "the reopened result differs from the run's end: " << (dir / "ended.png") << ", "
      << (dir / "reopened_ended.png");
  click(where.optimize.x, where.optimize.y);
  EXPECT_TRUE(wait_until([&] { return fs::exists(result); }, 20000)) << log();
  EXPECT_NE(log().find("its result is written to"), std::string::npos) << log();
  EXPECT_EQ(log().find("There is a problem"), std::string::npos);

  key("Escape");
  EXPECT_TRUE(wait_until([&] { return app.exited(); }, 15000));
}

// A run short enough to end at once.
class short_run_session : public real_session {
 protected:
  void prepare() override { std::ofstream(dir / "config" / "recuit.conf") << "recuit 20000 1 0.9999 0.25 0.01\n"; }
};

// Where a right click picks the left wall and where the floor of the house: the middles of
// the red curves along the left and the bottom edge of their box.
std::pair<cv::Point, cv::Point> wall_and_floor(const cv::Mat& red) {
  const cv::Rect box = cv::boundingRect(red);
  std::vector<int> wall, floor;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (red.at<uchar>(y, x) == 0) continue;
      if (x < box.x + 3) wall.push_back(y);
      if (y >= box.y + box.height - 3) floor.push_back(x);
    }
  if (wall.empty() || floor.empty()) return {};
  std::sort(wall.begin(), wall.end());
  std::sort(floor.begin(), floor.end());
  return {{box.x + 1, wall[wall.size() / 2]}, {floor[floor.size() / 2], box.y + box.height - 2}};
}

// What the status line says after a run has ended and after picks, in the real program:
// Optimize says only that the run has reached its last iteration (it said first that the
// run goes on), and each pick says what is picked (it kept "Unselected: ...").
TEST_F(short_run_session, OptimizeAfterTheEndAndEachPickSayWhatIsTrue) {
  cv::Mat opened;
  layout where;
  buttons at;
  ASSERT_TRUE(open_sketch("house.png", opened, where, at));
  const auto [wall, floor] = wall_and_floor(red_curves(opened(where.view)));
  ASSERT_GT(wall.y, 0) << "no red curves in " << (dir / "opened.png");
  click(at.unselect.x, at.unselect.y);
  ASSERT_TRUE(wait_until([&] { return log().find("Unselected: no fragment is picked.") != std::string::npos; }, 5000));

  click(where.optimize.x, where.optimize.y);
  ASSERT_TRUE(wait_until([&] { return log().find("The run has ended: ") != std::string::npos; }, 60000)) << log();
  pause_ms(500);
  const std::string before = log();
  click(where.optimize.x, where.optimize.y);
  const std::string last = "The run has reached its last iteration.\n";
  EXPECT_TRUE(wait_until([&] { return log().find(last, before.size()) != std::string::npos; }, 5000)) << log();
  pause_ms(300);
  screenshot("optimize_after_the_end");
  EXPECT_EQ(log().substr(before.size()).find("The run goes on"), std::string::npos) << log().substr(before.size());

  const struct {
    cv::Point at;
    const char* says;
  } picks[] = {
      {wall, "Picked 1 fragment. The next pick makes a pair with it.\n"},
      {floor, "Picked 2 fragments: 1 pair ready for Split or Merge.\n"},
  };
  int shot = 0;
  for (const auto& pick : picks) {
    SCOPED_TRACE(pick.says);
    const std::size_t said = count_of(log(), pick.says);
    run(display, "xdotool mousemove --window " + window + " " + std::to_string(where.view.x + pick.at.x) + " " +
                     std::to_string(where.view.y + pick.at.y) + " click 3");
    EXPECT_TRUE(wait_until([&] { return count_of(log(), pick.says) > said; }, 5000)) << log().substr(before.size());
    pause_ms(300);
    screenshot("picked_" + std::to_string(++shot));
  }
  EXPECT_EQ(log().find("There is a problem"), std::string::npos);
  key("Escape");
  EXPECT_TRUE(wait_until([&] { return app.exited(); }, 15000));
}

}  // namespace
