// The real program meeting sketches it cannot trace and leaving freeze mode, as a person
// sees it: message boxes with their reasons, folders, the status bar and the selection.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "qt_support/crafted_graph.h"
#include "window/real_session.h"

namespace {

using namespace real_x;

struct refusals : real_session {
  void prepare() override {
    cv::imwrite((dir / "in" / "black.png").string(), cv::Mat(300, 400, CV_8UC1, cv::Scalar(0)));
    cv::imwrite((dir / "in" / "white.png").string(), cv::Mat(300, 400, CV_8UC1, cv::Scalar(255)));
    std::ofstream(dir / "in" / "notimage.png") << "a text file under an image's name\n";
    std::ofstream(dir / "in" / "empty.png");
    // A drawing on grey paper with a white margin: most of it is ink under the threshold.
    cv::Mat scan(120, 160, CV_8UC1, cv::Scalar(200));
    cv::circle(scan, {90, 60}, 40, cv::Scalar(0), 3);
    scan.colRange(0, 20).setTo(255);
    cv::imwrite((dir / "in" / "greypaper.jpg").string(), scan);
    // A JPEG cut in the middle of its data, and a .graph file that is not one.
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", scan, jpeg);
    std::ofstream(dir / "in" / "cut.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size() / 2));
    std::ofstream(dir / "in" / "broken.graph") << "not a graph file\n";
  }

};

TEST_F(refusals, OpenSketchShowsWhyInAMessageBoxAndMakesNoFolder) {
  struct refused {
    const char* file;
    const char* reason;  // in the box's text, which standard error repeats
  };
  const refused cases[] = {
      {"black.png", "every pixel is ink, so there is no stroke to trace"},
      {"white.png", "no pixel is ink under the ink threshold"},
      {"notimage.png", "not an image that can be decoded"},
      {"empty.png", "the file is empty"},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.file);
    const std::size_t said_before = count_of(log(), c.reason);
    answer_dialog("ctrl+o", "Open File", c.file);
    ASSERT_TRUE(wait_until([&] { return box_open(); }, 10000)) << "no message box\n" << log();
    pause_ms(300);
    run(display, "import -window root png:" + (dir / (std::string("refused_") + c.file)).string());
    EXPECT_GT(count_of(log(), c.reason), said_before) << log();
    run(display, "xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return !box_open(); }, 10000)) << "the box stays open";
    const std::string stem = fs::path(c.file).stem().string();
    EXPECT_FALSE(fs::exists(dir / "out" / stem)) << "a folder for a drawing that was not opened";
  }
  EXPECT_EQ(log().find("Energy"), std::string::npos) << log();
  EXPECT_EQ(log().find("Extraction of topological graph"), std::string::npos) << log();

  // Grey paper: the threshold advice in a box, then the extraction runs.
  answer_dialog("ctrl+o", "Open File", "greypaper.jpg");
  ASSERT_TRUE(wait_until([&] { return box_open(); }, 10000)) << "no advice\n" << log();
  pause_ms(300);
  run(display, "import -window root png:" + (dir / "advice.png").string());
  EXPECT_NE(log().find("greypaper.jpg: "), std::string::npos) << log();
  EXPECT_NE(log().find("% of the image is ink under the ink threshold"), std::string::npos) << log();
  EXPECT_EQ(log().find("Extraction of topological graph"), std::string::npos) << "started before the advice was read";
  run(display, "xdotool key Return");
  ASSERT_TRUE(wait_until([&] { return log().find("Number of curves:") != std::string::npos; }, 60000)) << log();
  EXPECT_TRUE(fs::exists(dir / "out" / "greypaper"));
  EXPECT_FALSE(app.exited());
}

// A page that is nearly all ink, under an address-space limit set on the running program
// that leaves room for the page's images but not for its extraction.
struct memory_limit : refusals {
  void prepare() override {
    cv::Mat page(3000, 4000, CV_8UC1, cv::Scalar(128));
    cv::rectangle(page, cv::Point(100, 100), cv::Point(400, 400), cv::Scalar(255), cv::FILLED);
    cv::imwrite((dir / "in" / "inkpage.png").string(), page);
    // A drawing of a few bytes whose sketch is that page.
    std::ofstream(dir / "in" / "inkpage.graph", std::ios::binary)
        << qt_test::crafted_graph(1, 12, 1000, nullptr, (dir / "in" / "inkpage.png").string(), "inkpage");
  }

  long address_space_kb() const {
    std::ifstream status("/proc/" + std::to_string(app.pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
  }
};

// The memory runs out in a real process: a box says so, the program goes on, and the
// sketch opened next is traced.
TEST_F(memory_limit, RunningOutOfMemoryShowsABoxAndTheProgramGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  const long kb = address_space_kb();
  ASSERT_GT(kb, 0);
  const long long limit = (kb + 1500LL * 1024) * 1024;
  int status = -1;
  run("", "prlimit --pid " + std::to_string(app.pid) + " --as=" + std::to_string(limit), &status);
  ASSERT_EQ(status, 0);

  answer_dialog("ctrl+o", "Open File", "inkpage.png");
  const auto said = [&](const char* what) { return log().find(what) != std::string::npos; };
  ASSERT_TRUE(wait_until([&] { return app.exited() || said("Not enough memory") || said("% of the image is ink"); }, 60000))
      << log();
  if (!said("Not enough memory")) {  // the ink advice comes first
    ASSERT_TRUE(wait_until([&] { return box_open(); }, 10000)) << log();
    run(display, "xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return app.exited() || said("Not enough memory"); }, 120000)) << log();
  }
  ASSERT_FALSE(app.exited()) << log();
  // Where it runs out depends on the machine: most likely in the extraction, which then
  // gives the threshold advice again.
  const std::string page = (dir / "in" / "inkpage.png").string();
  const bool in_a_step = said(("Not enough memory to trace the sketch " + page + " (").c_str());
  EXPECT_TRUE(in_a_step || said(("Not enough memory to open the sketch " + page + ".").c_str())) << log();
  if (in_a_step) {
    EXPECT_NE(log().find("The run is stopped and the view keeps what it showed"), std::string::npos) << log();
  }
  ASSERT_TRUE(wait_until([&] { return box_open(); }, 10000)) << "no message box\n" << log();
  pause_ms(300);
  run(display, "import -window root png:" + (dir / "out_of_memory.png").string());
  run(display, "xdotool key Return");
  ASSERT_TRUE(wait_until([&] { return !box_open(); }, 10000)) << "the box stays open";

  cv::Mat opened;
  layout where;
  EXPECT_TRUE(open_sketch("house.png", opened, where));
  EXPECT_FALSE(app.exited()) << log();
}

// Opening a sketch whose images do not fit in what is left keeps the drawing shown.
TEST_F(memory_limit, ASketchTooLargeToOpenKeepsTheDrawingShown) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  cv::Mat opened;
  layout where;
  ASSERT_TRUE(open_sketch("house.png", opened, where));
  const long kb = address_space_kb();
  ASSERT_GT(kb, 0);
  // Room for the page's file and its decoding, not for its doubled float image (192 MB).
  int status = -1;
  run("", "prlimit --pid " + std::to_string(app.pid) + " --as=" + std::to_string((kb + 100LL * 1024) * 1024), &status);
  ASSERT_EQ(status, 0);

  answer_dialog("ctrl+o", "Open File", "inkpage.png");
  const std::string page = (dir / "in" / "inkpage.png").string();
  ASSERT_TRUE(wait_until([&] { return app.exited() || box_open(); }, 30000)) << log();
  ASSERT_FALSE(app.exited()) << log();
  EXPECT_NE(log().find("Not enough memory to open the sketch " + page + ".\nThe drawing shown before stays"),
            std::string::npos)
      << log();
  run(display, "xdotool key Return");
  ASSERT_TRUE(wait_until([&] { return !box_open(); }, 10000)) << "the box stays open";
  pause_ms(500);
  const cv::Mat after = screenshot("after");
  EXPECT_LT(differing_pixels(opened(where.view), after(where.view)), 200) << "the drawing went";
  EXPECT_EQ(log().find("Extraction of topological graph", log().find("inkpage.png")), std::string::npos) << log();

  // The same page as the sketch of a .graph file whose records fit: read beside the
  // drawing too, which stays.
  answer_dialog("ctrl+g", "Open File", "inkpage.graph");
  const std::string graph = (dir / "in" / "inkpage.graph").string();
  ASSERT_TRUE(wait_until([&] { return app.exited() || box_open(); }, 30000)) << log();
  ASSERT_FALSE(app.exited()) << log();
  EXPECT_NE(log().find("Not enough memory to open the graph file " + graph + ".\nThe drawing shown before stays"),
            std::string::npos)
      << log();
  run(display, "xdotool key Return");
  ASSERT_TRUE(wait_until([&] { return !box_open(); }, 10000)) << "the box stays open";
  pause_ms(500);
  EXPECT_LT(differing_pixels(opened(where.view), screenshot("after_graph")(where.view)), 200) << "the drawing went";
  EXPECT_FALSE(app.exited());
}

// In freeze mode each pick freezes and empties the selection, so no pair is ever left
// for Split or Merge: each of the three buttons must end the mode by itself.
TEST_F(real_session, SplitMergeAndUnselectEndFreezeModeAndAPickThereSaysWhatItFroze) {
  cv::Mat opened;
  layout where;
  buttons at;
  ASSERT_TRUE(open_sketch("house.png", opened, where, at));
  const cv::Rect status(0, where.optimize.y + 25, opened.cols, opened.rows - where.optimize.y - 25);
  // Any point of the drawing picks its nearest fragment.
  const cv::Point pick(where.view.x + where.view.width / 2, where.view.y + where.view.height / 2);
  const auto right_click = [&] {
    run(display, "xdotool mousemove --window " + window + " " + std::to_string(pick.x) + " " +
                     std::to_string(pick.y) + " click 3");
    pause_ms(400);
  };
  ASSERT_EQ(selected_pixels(opened(where.view)), 0);

  const std::pair<const char*, cv::Point> enders[] = {{"split", at.split}, {"merge", at.merge}, {"unselect", at.unselect}};
  for (const auto& [name, button] : enders) {
    SCOPED_TRACE(name);
    click(at.freeze.x, at.freeze.y);
    const cv::Mat freezing = screenshot(std::string("freezing_") + name);
    right_click();
    const cv::Mat frozen = screenshot(std::string("frozen_") + name);
    EXPECT_EQ(selected_pixels(frozen(where.view)), 0) << "a pick in freeze mode selected";
    EXPECT_GT(differing_pixels(freezing(status), frozen(status)), 100) << "the pick said nothing in the status bar";

    click(button.x, button.y);
    right_click();
    const cv::Mat picked = screenshot(std::string("picked_after_") + name);
    EXPECT_GT(selected_pixels(picked(where.view)), 50) << name << " left freeze mode on";
    click(at.unselect.x, at.unselect.y);
    EXPECT_EQ(selected_pixels(screenshot(std::string("unselected_") + name)(where.view)), 0);
  }
  EXPECT_FALSE(app.exited());
}

// A drawing edited (two roof sides merged), optimised for a while and held, unsaved: a
// refused sketch and a refused .graph file each show their box and leave it as it was;
// it runs on, and Save Graph writes a file that reopens.
TEST_F(refusals, ARefusedSketchOrGraphKeepsTheDrawingItsEditAndItsRun) {
  cv::Mat opened;
  layout where;
  buttons at;
  ASSERT_TRUE(open_sketch("house.png", opened, where, at));

  // The roof's two sides, a little below its apex (the topmost red of the view).
  const cv::Mat red = red_curves(opened(where.view));
  std::vector<cv::Point> reds;
  cv::findNonZero(red, reds);
  ASSERT_FALSE(reds.empty()) << "no initial curves in " << (dir / "opened.png");
  const int apex_y = std::min_element(reds.begin(), reds.end(), [](cv::Point a, cv::Point b) { return a.y < b.y; })->y;
  const int y = apex_y + 60;
  int left = red.cols, right = -1;
  for (int x = 0; x < red.cols; ++x)
    if (red.at<uchar>(y, x)) left = std::min(left, x), right = std::max(right, x);
  ASSERT_LT(left, right);
  for (int x : {left, right})
    run(display, "xdotool mousemove --window " + window + " " + std::to_string(where.view.x + x) + " " +
                     std::to_string(where.view.y + y) + " click 3");
  pause_ms(400);
  click(at.merge.x, at.merge.y);
  ASSERT_NE(log().find("merging"), std::string::npos) << log();

  // Optimised for a while, then held.
  const std::size_t before_run = progress();
  click(where.optimize.x, where.optimize.y);
  ASSERT_TRUE(wait_until([&] { return progress() > before_run + 2; }, 10000)) << "Optimize did not start the run";
  click(where.optimize.x, where.optimize.y);
  pause_ms(600);
  const std::size_t held = progress();
  const cv::Mat edited = screenshot("edited");

  const std::pair<const char*, const char*> refused[] = {{"ctrl+o", "cut.jpg"}, {"ctrl+g", "broken.graph"}};
  for (const auto& [keys, file] : refused) {
    SCOPED_TRACE(file);
    const std::size_t said_before = count_of(log(), "Nothing is opened.");
    answer_dialog(keys, "Open File", file);
    ASSERT_TRUE(wait_until([&] { return box_open(); }, 10000)) << "no message box\n" << log();
    EXPECT_GT(count_of(log(), "Nothing is opened."), said_before) << log();
    run(display, "xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return !box_open(); }, 10000)) << "the box stays open";
    pause_ms(500);
    const cv::Mat after = screenshot(std::string("after_") + file);
    EXPECT_LT(differing_pixels(edited(where.view), after(where.view)), 200) << "the drawing went: " << (dir / "edited.png")
                                                                           << ", " << (dir / ("after_" + std::string(file) + ".png"));
    EXPECT_EQ(progress(), held) << "the held run went on";
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "cut"));

  // The drawing runs on from where it was held.
  click(where.optimize.x, where.optimize.y);
  EXPECT_TRUE(wait_until([&] { return progress() > held + 2; }, 10000)) << "Optimize did nothing";
  click(where.optimize.x, where.optimize.y);
  pause_ms(500);

  // It saves, and the file reopens with the edit.
  ASSERT_TRUE(saved_graph("kept")) << log();
  answer_dialog("ctrl+g", "Open File", "kept.graph");
  ASSERT_TRUE(wait_until([&] { return log().find("Opened the graph ") != std::string::npos; }, 10000)) << log();
  pause_ms(500);
  const cv::Mat reopened = screenshot("reopened");
  EXPECT_GT(cv::countNonZero(red_curves(reopened(where.view))), 1000) << "nothing drawn in " << (dir / "reopened.png");
  EXPECT_FALSE(box_open());
  EXPECT_FALSE(app.exited());
}

}  // namespace
