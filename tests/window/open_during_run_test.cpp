// Files opened while the optimiser runs its slices, not paused: a refused one leaves the
// drawing and its run going, an accepted one replaces them. The file is read beside the
// running worker, so this is also the session to run under ThreadSanitizer (build-tsan).

#include "window_session.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace {

namespace fs = std::filesystem;
using window_test::window_session;

// What the window shows of the run: the iteration slider follows the optimiser's counter
// at each confirmation (read here rather than the worker's own counter, which it writes
// as it runs).
int shown_iteration(const window_session& s) { return s.gl->iteration_slider->value(); }

// Merges a pair of neighbouring fragments, so that the run has a merge constraint to keep,
// presses Optimize and waits until the run has gone on for a few slices.
::testing::AssertionResult merge_and_run(window_session& s) {
  const auto [p, q] = window_test::neighbouring_keys(*s.gl);
  if (!p || !q) return ::testing::AssertionFailure() << "no neighbouring fragments to merge";
  s.ctrl_click(s.widget_point(s.index_midpoint(p)));
  s.ctrl_click(s.widget_point(s.index_midpoint(q)));
  s.press("Merge");
  const auto merged = s.gl->must_merge.find(p);
  if (merged == s.gl->must_merge.end() || merged->second.count(q) == 0) return ::testing::AssertionFailure() << "the pair was not merged";
  if (s.gl->optimize_button->text() != "Optimize") return ::testing::AssertionFailure() << "no run to start";
  s.press("Optimize");
  const int from = shown_iteration(s);
  if (!s.wait_for([&] { return shown_iteration(s) > from; }, 60000))
    return ::testing::AssertionFailure() << "the run did not go on";
  return ::testing::AssertionSuccess();
}

TEST(OpenDuringARun, RefusedFilesKeepTheRunGoingAndAcceptedOnesReplaceIt) {
  window_session s(3000000);  // a run that only the next drawing ends
  const std::string house = s.folder.add_example("house.png");
  const std::string sketches[] = {s.folder.add_example("fish.png"), house, s.folder.add_example("boat.png")};
  const std::string broken = s.folder.path("in/broken.graph");
  std::ofstream(broken) << "not a graph file\n";
  const std::string cut = s.folder.path("in/cut.jpg");
  {
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::imread(house), jpeg));
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size() / 2));
  }
  ASSERT_TRUE(s.open_sketch(house));
  // The drawing linked and set up, saved before any run.
  const std::string good = s.folder.path("in/good.graph");
  s.dialogs.files.push_back(good);
  s.type(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(fs::exists(good));

  for (const std::string& sketch : sketches) {
    SCOPED_TRACE(sketch);
    // Accepted: the saved drawing, opened early in a run (while the run's first slices
    // still look its fragments up in the constraint sets), waiting for Optimize without
    // its constraints.
    ASSERT_TRUE(merge_and_run(s));
    s.dialogs.messages.clear();
    s.dialogs.files.push_back(good);
    s.type(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(s.wait_for([&] { return s.gl->threads.empty(); }, 20000)) << "the run was not stopped";
    EXPECT_TRUE(s.dialogs.messages.empty()) << s.dialogs.messages.front();
    EXPECT_EQ(s.window->statusBar()->currentMessage().toStdString(), "Opened the graph " + good + ".");
    EXPECT_EQ(s.gl->image_path, house);
    EXPECT_EQ(shown_iteration(s), 0);
    EXPECT_TRUE(s.gl->must_merge.empty());
    EXPECT_FALSE(s.gl->pick_index.empty());
    EXPECT_EQ(s.gl->optimize_button->text(), "Optimize");

    // Refused: the box names the file, and the drawing and its run stay and go on.
    ASSERT_TRUE(merge_and_run(s));
    const std::pair<const char*, std::string> refused[] = {{"Open Graph", broken}, {"Open Sketch", cut}};
    for (const auto& [action, file] : refused) {
      SCOPED_TRACE(file);
      s.dialogs.messages.clear();
      s.dialogs.files.push_back(file);
      s.type(action == std::string("Open Graph") ? Qt::Key_G : Qt::Key_O, Qt::ControlModifier);
      ASSERT_TRUE(s.wait_for([&] { return !s.dialogs.messages.empty(); }, 20000)) << "no message box";
      EXPECT_NE(s.dialogs.messages[0].find(file), std::string::npos) << s.dialogs.messages[0];
      EXPECT_NE(s.dialogs.messages[0].find("Nothing is opened."), std::string::npos) << s.dialogs.messages[0];
      EXPECT_EQ(s.gl->image_path, house);
      EXPECT_EQ(s.gl->optimize_button->text(), "Pause");
      const int from = shown_iteration(s);
      EXPECT_TRUE(s.wait_for([&] { return shown_iteration(s) > from + 1; }, 20000)) << "the run stopped";
    }

    // Accepted: a sketch, traced anew.
    s.dialogs.messages.clear();
    ASSERT_TRUE(s.open_sketch(sketch));
    EXPECT_TRUE(s.dialogs.messages.empty()) << s.dialogs.messages.front();
    EXPECT_EQ(s.gl->image_path, sketch);
    EXPECT_TRUE(s.gl->must_merge.empty());
  }
}

}  // namespace
