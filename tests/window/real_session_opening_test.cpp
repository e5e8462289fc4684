// Opening drawings in the real program as a person does it, with the keys and the
// dialogs: while a run goes on, after a button had the keyboard focus, and in Freeze
// mode. Built with ThreadSanitizer (build-tsan), the program's own reports land in its
// log, which must hold none.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "qt_support/crafted_graph.h"
#include "support/special_files.h"
#include "window/real_session.h"

namespace {

using namespace real_x;

struct opening_session : real_session {
  void prepare() override {
    for (const char* name : {"fish.png", "boat.png"})
      fs::copy_file(fs::path(VELLUMTRACE_SOURCE_DIR) / "examples" / name, dir / "in" / name);
    // A JPEG cut in the middle of its data, and a .graph file that is not one.
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", cv::imread((dir / "in" / "house.png").string()), jpeg);
    std::ofstream(dir / "in" / "cut.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size() / 2));
    std::ofstream(dir / "in" / "broken.graph") << "not a graph file\n";
  }

  // Optimize clicked; true once the run has printed a few progress lines.
  bool run_going(const layout& where) {
    const std::size_t before = progress();
    click(where.optimize.x, where.optimize.y);
    return wait_until([&] { return progress() > before + 1; }, 60000);
  }

  // The text the program printed `what` one more time than `before`.
  bool said_again(const std::string& what, std::size_t before, int timeout_ms = 60000) {
    return wait_until([&] { return count_of(log(), what) > before; }, timeout_ms);
  }

  // Ctrl+O on a sketch of in/, and its extraction up to the optimiser's set-up.
  bool opened_sketch(const std::string& name) {
    const std::size_t opened = count_of(log(), "Opened the sketch "), set_up = count_of(log(), "Number of curves:");
    answer_dialog("ctrl+o", "Open File", name);
    return said_again("Opened the sketch ", opened) && said_again("Number of curves:", set_up);
  }

  bool opened_graph(const std::string& name) {
    const std::size_t opened = count_of(log(), "Opened the graph ");
    answer_dialog("ctrl+g", "Open File", name);
    return said_again("Opened the graph ", opened);
  }

  // Function > "Recompute topological graph", through the menu bar (the last of its
  // titles), and the extraction up to the optimiser's set-up.
  bool recomputed(const cv::Mat& shot) {
    // The titles are runs of dark columns in the bar, at least a blank's width apart.
    std::vector<std::pair<int, int>> titles;
    for (int x = 0; x < shot.cols / 2; ++x) {
      bool dark = false;
      for (int y = 5; y < 25 && !dark; ++y) dark = shot.at<cv::Vec3b>(y, x)[0] < 100;
      if (dark && (titles.empty() || titles.back().second + 8 < x)) titles.emplace_back(x, x);
      if (dark) titles.back().second = x;
    }
    if (titles.size() != 4) return false;
    const std::size_t opened = count_of(log(), "Opened the sketch "), set_up = count_of(log(), "Number of curves:");
    click((titles[3].first + titles[3].second) / 2, 15);
    pause_ms(500);
    run(display, "xdotool key Down Return");
    return said_again("Opened the sketch ", opened) && said_again("Number of curves:", set_up);
  }

  std::string sanitizer_reports() const {
    const std::string text = log();
    const std::size_t at = text.find("ThreadSanitizer");
    return at == std::string::npos ? "" : text.substr(at > 200 ? at - 200 : 0, 3000);
  }
};

// Refused files leave the drawing and its run going; accepted ones stop the run and
// replace the drawing; a few times over, with the run never paused.
TEST_F(opening_session, FilesOpenedWhileARunGoesOnAreRefusedOrTakenOver) {
  cv::Mat opened;
  layout where;
  ASSERT_TRUE(open_sketch("house.png", opened, where));
  ASSERT_TRUE(saved_graph("good")) << log();

  for (const std::string sketch : {"fish.png", "boat.png"}) {
    SCOPED_TRACE(sketch);
    const std::string name = fs::path(sketch).stem().string();
    ASSERT_TRUE(run_going(where)) << "Optimize did not start the run\n" << log();
    for (const auto& [keys, file] : {std::pair{"ctrl+g", "broken.graph"}, std::pair{"ctrl+o", "cut.jpg"}}) {
      SCOPED_TRACE(file);
      const std::size_t refused = count_of(log(), "Nothing is opened.");
      answer_dialog(keys, "Open File", file);
      ASSERT_TRUE(wait_until([&] { return box_open(); }, 20000)) << "no message box\n" << log();
      pause_ms(300);
      run(display, "import -window root png:" + (dir / ("refused_" + name + "_" + file + ".png")).string());
      EXPECT_GT(count_of(log(), "Nothing is opened."), refused) << log();
      run(display, "xdotool key Return");
      ASSERT_TRUE(wait_until([&] { return !box_open(); }, 10000)) << "the box stays open";
      const std::size_t now = progress();
      EXPECT_TRUE(wait_until([&] { return progress() > now + 1; }, 60000)) << "the run stopped";
    }

    // The saved drawing takes over and waits for Optimize.
    ASSERT_TRUE(opened_graph("good.graph")) << log();
    pause_ms(500);
    const std::size_t held = progress();
    const cv::Mat reopened = screenshot("reopened_during_" + name);
    EXPECT_GT(cv::countNonZero(red_curves(reopened(where.view))), 1000) << "nothing drawn in reopened_during_" << name;
    pause_ms(1000);
    EXPECT_EQ(progress(), held) << "the old run went on";

    // A sketch opened while that drawing runs is traced anew.
    ASSERT_TRUE(run_going(where)) << "Optimize did not resume the reopened run\n" << log();
    ASSERT_TRUE(opened_sketch(sketch)) << log();
    pause_ms(500);
    const cv::Mat traced = screenshot("traced_" + name);
    EXPECT_GT(cv::countNonZero(red_curves(traced(where.view))), 1000) << "nothing drawn in traced_" << name;
  }
  EXPECT_FALSE(box_open());
  EXPECT_FALSE(app.exited()) << log();
  EXPECT_EQ(sanitizer_reports(), "");
}

// After a click on a button (Optimize, Pause, Freeze), which keeps the keyboard focus, an
// opened drawing takes the keys at once, and Freeze mode does not outlive the drawing:
// "+" zooms, and a right click picks.
TEST_F(opening_session, AnOpenedDrawingTakesTheKeysAndEndsFreezeMode) {
  cv::Mat opened;
  layout where;
  buttons at;
  ASSERT_TRUE(open_sketch("house.png", opened, where, at));
  ASSERT_TRUE(saved_graph("good")) << log();
  const cv::Point centre(where.view.x + where.view.width / 2, where.view.y + where.view.height / 2);
  const auto right_click = [&] {
    run(display, "xdotool mousemove --window " + window + " " + std::to_string(centre.x) + " " +
                     std::to_string(centre.y) + " click 3");
    pause_ms(400);
  };

  const char* const opens[] = {"fish.png", "good.graph", "recompute"};
  for (const std::string file : opens) {
    SCOPED_TRACE(file);
    const std::string name = fs::path(file).stem().string();
    ASSERT_TRUE(run_going(where)) << log();
    click(where.optimize.x, where.optimize.y);  // Pause
    click(at.freeze.x, at.freeze.y);
    right_click();
    const cv::Mat frozen = screenshot("frozen_before_" + name);
    ASSERT_EQ(selected_pixels(frozen(where.view)), 0) << "Freeze mode's pick selected";
    click(at.freeze.x, at.freeze.y);  // the pick gave the view the focus: a button has it again

    if (file == "recompute")
      ASSERT_TRUE(recomputed(frozen)) << "no Function menu in frozen_before_recompute.png\n" << log();
    else
      ASSERT_TRUE(file == "good.graph" ? opened_graph(file) : opened_sketch(file)) << log();
    pause_ms(500);
    const cv::Mat shown = screenshot("opened_" + name);
    // Typed as a person types, into the window the window manager gave the focus back to
    // (key() would activate the window first, which moves Qt's focus by itself).
    run(display, "xdotool key plus");
    pause_ms(500);
    const cv::Mat zoomed = screenshot("zoomed_" + name);
    EXPECT_GT(differing_pixels(shown(where.view), zoomed(where.view)), 5000) << "+ did not zoom";
    run(display, "xdotool key minus");
    pause_ms(300);

    right_click();
    const cv::Mat picked = screenshot("picked_" + name);
    EXPECT_GT(selected_pixels(picked(where.view)), 50) << "Freeze mode outlived the drawing it was set on";
    click(at.unselect.x, at.unselect.y);
  }
  EXPECT_FALSE(app.exited()) << log();
  EXPECT_EQ(sanitizer_reports(), "");
}

// FIFOs and devices where a sketch is read, met while a run goes on: before, the window
// froze on a FIFO and filled the memory from /dev/zero.
struct special_opening_session : opening_session {
  std::unique_ptr<fixtures::special_files> nodes;

  void prepare() override {
    opening_session::prepare();
    // A run that outlasts the session, with a progress line every 200000 iterations.
    std::ofstream(dir / "config" / "recuit.conf") << "recuit 20000000 1 0.9999 0.25 0.01\n";
    nodes = std::make_unique<fixtures::special_files>(dir / "in");
  }
};

TEST_F(special_opening_session, AFifoOrADeviceForASketchShowsABoxAtOnceAndTheRunGoesOn) {
  cv::Mat opened;
  layout where;
  ASSERT_TRUE(open_sketch("house.png", opened, where));
  ASSERT_TRUE(saved_graph("good")) << log();
  const std::string in = (dir / "in").string() + "/";
  std::ofstream(in + "piped.graph", std::ios::binary)
      << qt_test::with_stored_image_path(read_file(in + "good.graph"), in + "pipe.png");
  ASSERT_TRUE(run_going(where)) << "Optimize did not start the run\n" << log();

  const std::string fifo = ": it is a FIFO (named pipe), not an image file. Nothing is opened.";
  const std::pair<const char*, std::string> refused[] = {
      {"piped.graph", "Cannot read the image " + in + "pipe.png of the graph file " + in + "piped.graph" + fifo},
      {"zero.png", "Cannot read the image " + in + "zero.png: it is a character device, not an image file. Nothing is opened."},
      {"pipe.png", "Cannot read the image " + in + "pipe.png" + fifo},
  };
  for (const auto& [file, says] : refused) {
    SCOPED_TRACE(file);
    const std::size_t said = count_of(log(), says);
    answer_dialog(fs::path(file).extension() == ".graph" ? "ctrl+g" : "ctrl+o", "Open File", file);
    ASSERT_TRUE(wait_until([&] { return box_open(); }, 10000)) << "no message box\n" << log();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered);
    std::cout << "[ refused  ] " << file << ": a box " << took.count() << " ms after the answer\n";
    EXPECT_LT(took.count(), 1000);
    EXPECT_GT(count_of(log(), says), said) << log();
    pause_ms(300);
    run(display, "import -window root png:" + (dir / ("refused_" + std::string(file) + ".png")).string());
    run(display, "xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return !box_open(); }, 10000)) << "the box stays open";
    const std::size_t now = progress();
    // Under a sanitizer, with the rest of the suite running, a slice takes seconds.
    EXPECT_TRUE(wait_until([&] { return progress() > now + 1; }, 60000)) << "the run stopped\n" << log();
  }
  EXPECT_FALSE(app.exited()) << log();
  EXPECT_EQ(sanitizer_reports(), "");
}

}  // namespace
