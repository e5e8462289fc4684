// What the status bar says after each action: its own outcome, never an older one, and
// whether a run's result is on the disk.

#include "window_session.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "io/output_names.h"

namespace {

namespace fs = std::filesystem;
using window_test::window_session;

std::string status_of(const window_session& s) { return s.window->statusBar()->currentMessage().toStdString(); }

std::string result_path() { return output_root + "house/house_bezier_end.svg"; }

// Until the run has ended and its worker was joined.
bool run_ended(window_session& s) {
  return s.wait_for([&] { return s.gl->threads.empty() && s.gl->run_has_ended(); });
}

// A failed Merge's line must not outlive the Split after it, nor any line the action
// after it: each row's line differs from the one before.
TEST(StatusLine, EachActionReplacesTheLineWithItsOwnOutcome) {
  window_session s(100);
  const std::string house = s.folder.add_example("house.png");
  ASSERT_TRUE(s.open_sketch(house));
  EXPECT_EQ(status_of(s), "Opened the sketch " + house + ".");
  const auto [p, q] = window_test::neighbouring_keys(*s.gl);
  ASSERT_TRUE(p && q);
  const QPoint at_p = s.widget_point(s.index_midpoint(p)), at_q = s.widget_point(s.index_midpoint(q));
  const std::string saved = s.folder.path("in/saved.graph");

  struct row {
    std::vector<QPoint> picks;
    std::function<void()> act;
    std::string says;
  };
  const auto press = [&](const char* b) { return [&s, b] { s.press(b); }; };
  const auto trigger = [&](const char* a) { return [&s, a] { s.action(a)->trigger(); }; };
  const row rows[] = {
      {{at_p, at_p}, press("Merge"), "The picked fragments are one fragment or are not connected."},
      {{at_p, at_q}, press("Split"), "Split the fragments of 1 picked pair onto different curves."},
      {{at_p}, press("Unselect"), "Unselected: no fragment is picked."},
      {{}, press("Merge"), "Pick two fragments first (Ctrl+click or right click)."},
      {{at_p, at_q}, press("Merge"), "Merged the fragments of 1 picked pair onto one curve."},
      {{}, press("Freeze"),
       "Freeze mode: each pick freezes the curves of the picked fragment; Optimize, Pause, Split, Merge, Unselect, "
       "opening a drawing or Recompute ends it."},
      {{at_p}, [] {}, "Froze 1 curve; 1 curve frozen in all."},
      {{}, press("Unselect"), "Freeze mode ended: picks select fragments again."},
      {{}, trigger("Clear constraints"), "Constraints cleared: no split, merge or freeze is kept."},
      {{}, [&] { s.dialogs.files.push_back(saved); s.action("Save Graph")->trigger(); },
       "Saved the drawing to " + saved + "."},
  };
  std::string before = status_of(s);
  for (const row& r : rows) {
    SCOPED_TRACE(r.says);
    for (const QPoint& at : r.picks) s.ctrl_click(at);
    r.act();
    EXPECT_EQ(status_of(s), r.says);
    EXPECT_NE(r.says, before);
    before = r.says;
  }
  EXPECT_TRUE(fs::exists(saved));

  QTest::mouseClick(s.gl->optimize_button, Qt::LeftButton);
  ASSERT_TRUE(run_ended(s));
  EXPECT_TRUE(s.wait_for([&] { return status_of(s) == "The run has ended: its result is written to " + result_path() + "."; }, 5000))
      << status_of(s);
  EXPECT_TRUE(fs::is_regular_file(result_path()));
}

// Optimize on a reopened finished drawing writes its result: the line says whether it is
// on the disk, and why not (a folder in the way), never that it is when it is not.
TEST(StatusLine, AReopenedFinishedRunSaysWhetherItsResultIsWritten) {
  window_session s(100);
  ASSERT_TRUE(s.open_sketch(s.folder.add_example("house.png")));
  QTest::mouseClick(s.gl->optimize_button, Qt::LeftButton);
  ASSERT_TRUE(run_ended(s));
  const std::string saved = s.folder.path("in/finished.graph");
  s.dialogs.files.push_back(saved);
  s.action("Save Graph")->trigger();
  ASSERT_TRUE(fs::exists(saved));

  struct row {
    bool folder_in_the_way;
    std::string says;
  };
  const row rows[] = {
      {true, "The run had reached its last iteration, but its result could not be written to " + result_path() +
                 ": Is a directory."},
      {false, "The run had reached its last iteration: its result is written to " + result_path() + "."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.folder_in_the_way ? "a folder in the way" : "a free path");
    fs::remove_all(result_path());
    if (r.folder_in_the_way) fs::create_directory(result_path());
    s.dialogs.files.push_back(saved);
    s.action("Open Graph")->trigger();
    ASSERT_TRUE(s.gl->run_has_ended());
    EXPECT_EQ(status_of(s), "Opened the graph " + saved + ".");
    QTest::mouseClick(s.gl->optimize_button, Qt::LeftButton);
    EXPECT_EQ(status_of(s), r.says);
    EXPECT_EQ(fs::is_directory(result_path()), r.folder_in_the_way);
    EXPECT_EQ(fs::is_regular_file(result_path()), !r.folder_in_the_way);
    EXPECT_EQ(s.gl->optimize_button->text(), "Optimize");
  }
}

// Standard output line by line, each with what the status bar had painted when the line
// came: a user who reads a line there finds it on the bar.
class painted_when_printed : public std::streambuf, public QObject {
 public:
  explicit painted_when_printed(QStatusBar* bar) : bar_(bar), old_(std::cout.rdbuf(this)) {
    bar_->installEventFilter(this);
  }
  ~painted_when_printed() override {
    std::cout.rdbuf(old_);
    bar_->removeEventFilter(this);
  }
  // The status bar's painted text when `line` was printed; "(not printed)" without it.
  std::string painted_at(const std::string& line) const {
    for (const auto& [printed, painted] : lines_)
      if (printed == line) return painted;
    return "(not printed)";
  }
  // The lines printed that begin with `start`.
  std::vector<std::string> printed_starting(const std::string& start) const {
    std::vector<std::string> found;
    for (const auto& line : lines_)
      if (line.first.rfind(start, 0) == 0) found.push_back(line.first);
    return found;
  }

 protected:
  int overflow(int c) override {
    if (c == '\n') {
      lines_.emplace_back(line_, painted_);
      line_.clear();
    } else if (c != EOF) {
      line_ += static_cast<char>(c);
    }
    return c;
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted_ = bar_->currentMessage().toStdString();
    return false;
  }

 private:
  QStatusBar* bar_;
  std::streambuf* old_;
  std::string line_, painted_;
  std::vector<std::pair<std::string, std::string>> lines_;
};

// Optimize with nothing open, Optimize during the extraction, and the iteration slider
// moved after a run has ended (a new run starts) or while one goes on: each says what
// runs.
TEST(StatusLine, EveryActionThatChangesWhatRunsSaysSo) {
  window_session s(100);
  s.press("Optimize");
  EXPECT_EQ(status_of(s), "Nothing to optimise: open a sketch or a graph first.");
  s.action("Recompute topological graph")->trigger();
  EXPECT_EQ(status_of(s), "Nothing to recompute: open a sketch first.");
  const std::string house = s.folder.add_example("house.png");
  s.gl->worker.before_step = [](int step) {
    if (step == 3) QThread::msleep(300);  // the extraction still runs when Optimize is pressed
  };
  s.dialogs.files.push_back(house);
  s.action("Open Sketch")->trigger();
  s.press("Optimize");
  EXPECT_EQ(status_of(s), "The extraction is still running: Optimize starts the run once it has ended.");
  ASSERT_TRUE(s.wait_for([&] { return s.gl->worker.step == 11 && !s.gl->pick_index.empty(); }));
  s.gl->worker.before_step = nullptr;
  QTest::mouseClick(s.gl->optimize_button, Qt::LeftButton);
  ASSERT_TRUE(run_ended(s));

  // The slider dragged back after the run: a new run from there, and the bar says so.
  QSlider* slider = s.gl->iteration_slider;
  slider->setValue(40);
  EXPECT_EQ(status_of(s), "The run goes on from iteration 40: Pause holds it.");
  EXPECT_FALSE(s.gl->threads.empty());
  EXPECT_EQ(s.gl->optimize_button->text(), "Pause");
  ASSERT_TRUE(run_ended(s));
  // Moved while a run is held: taken when Optimize goes on with it.
  s.gl->worker.optimiser.nb_it = 100000000;
  slider->setMaximum(100000000);
  slider->setValue(10);
  // The slider shows the worker's iteration, which the worker itself writes as it goes.
  ASSERT_TRUE(s.wait_for([&] { return s.gl->iteration_slider->value() > 10; }));
  QTest::mouseClick(s.gl->optimize_button, Qt::LeftButton);  // Pause
  slider->setValue(20);
  EXPECT_EQ(status_of(s), "The run will go on from iteration 20 when Optimize is pressed.");
  s.gl->stop_and_join_worker();
}

// Optimize on a run that has ended, in this session or before a save, or that was held at
// its last iteration: the bar and standard output say what became of it, and never that
// the run goes on (it said both, the false one first).
TEST(StatusLine, OptimizeOnARunWithNoIterationLeftSaysOnlyWhatItDid) {
  window_session s(1);
  ASSERT_TRUE(s.open_sketch(s.folder.add_example("house.png")));
  // Held at its last iteration: Pause pressed before the slice's confirmation came.
  s.confirmed_step = -1;
  s.press("Optimize");
  s.press("Pause");
  ASSERT_TRUE(s.wait_for([&] { return s.confirmed_step != -1; }));
  QTest::qWait(50);
  ASSERT_EQ(s.gl->worker.optimiser.k, 1);
  ASSERT_FALSE(s.gl->threads.empty());
  const std::string saved = s.folder.path("in/finished.graph");
  const std::string ended = "The run has ended: its result is written to " + result_path() + ".";
  const std::string last = "The run has reached its last iteration.";
  const std::string freeze = std::string(freeze_mode_ended) + " ";
  struct row {
    const char* what;
    std::function<void()> before;
    std::string says;
  };
  const row rows[] = {
      {"held at its last iteration", [] {}, ended},
      {"ended", [] {}, last},
      {"ended, in Freeze mode", [&] { s.press("Freeze"); }, freeze + last},
      {"reopened after its end",
       [&] {
         s.dialogs.files.push_back(saved);
         s.action("Save Graph")->trigger();
         s.dialogs.files.push_back(saved);
         s.action("Open Graph")->trigger();
       },
       "The run had reached its last iteration: its result is written to " + result_path() + "."},
      {"reopened after its end, in Freeze mode",
       [&] {
         s.dialogs.files.push_back(saved);
         s.action("Open Graph")->trigger();
         s.press("Freeze");
       },
       freeze + "The run had reached its last iteration: its result is written to " + result_path() + "."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    r.before();
    painted_when_printed out(s.window->statusBar());
    QTest::mouseClick(s.gl->optimize_button, Qt::LeftButton);
    EXPECT_EQ(status_of(s), r.says);
    const std::vector<std::string> said = out.printed_starting("The run");
    const std::vector<std::string> frozen = out.printed_starting("Freeze mode");
    EXPECT_EQ(r.says.rfind("Freeze", 0) == 0 ? frozen : said, std::vector<std::string>{r.says});
    EXPECT_EQ(said.size() + frozen.size(), 1u);
    EXPECT_TRUE(s.gl->threads.empty());
    EXPECT_EQ(s.gl->optimize_button->text(), "Optimize");
  }
}

// Each pick says what is picked: how many fragments, the pairs ready for Split or Merge and
// those they leave, and what the next pick does; with a run going on, whose network the
// pairs are judged in. Merge then does what the line said.
TEST(StatusLine, EachPickSaysWhatIsPicked) {
  window_session s(100000000);
  ASSERT_TRUE(s.open_sketch(s.folder.add_example("house.png")));
  const auto [p, q] = window_test::neighbouring_keys(*s.gl);
  ASSERT_TRUE(p && q);
  const QPoint at_p = s.widget_point(s.index_midpoint(p)), at_q = s.widget_point(s.index_midpoint(q));
  QTest::mouseClick(s.gl->optimize_button, Qt::LeftButton);
  ASSERT_TRUE(s.wait_for([&] { return s.gl->iteration_slider->value() > 0; }));
  const std::pair<QPoint, const char*> picks[] = {
      {at_p, "Picked 1 fragment. The next pick makes a pair with it."},
      {at_q, "Picked 2 fragments: 1 pair ready for Split or Merge."},
      {at_q, "Picked 3 fragments: 1 pair ready for Split or Merge. The next pick makes a pair with the last one."},
      {at_q, "Picked 4 fragments: 1 pair ready for Split or Merge; the fragments of 1 pair are one fragment or are "
             "not connected."},
  };
  for (const auto& [at, says] : picks) {
    SCOPED_TRACE(says);
    s.right_click(at);
    EXPECT_EQ(status_of(s), says);
  }
  EXPECT_EQ(s.gl->optimize_button->text(), "Pause");
  s.press("Merge");
  EXPECT_EQ(status_of(s),
            "Merged the fragments of 1 picked pair onto one curve. The other 1 are one fragment or are not connected.");
  // The network is the worker's while it runs: looked at once it has stopped (the merge
  // keeps the pair together for the rest of the run).
  s.gl->stop_and_join_worker();
  EXPECT_TRUE(window_test::on_one_curve(p, q));
}

// Open Graph's line is on the bar by the time standard output says it, and stays there:
// no timeout takes it, nor the pointer leaving the menu bar (an empty status tip).
TEST(StatusLine, OpenGraphsLineIsShownWhenPrintedAndStays) {
  window_session s(100);
  ASSERT_TRUE(s.open_sketch(s.folder.add_example("house.png")));
  const std::string saved = s.folder.path("in/extracted.graph");
  s.dialogs.files.push_back(saved);
  s.action("Save Graph")->trigger();
  const std::string opened = "Opened the graph " + saved + ".";
  {
    painted_when_printed out(s.window->statusBar());
    s.dialogs.files.push_back(saved);
    s.action("Open Graph")->trigger();
    EXPECT_EQ(out.painted_at(opened), opened);
  }
  QStatusTipEvent left_the_menu_bar{QString()};
  QApplication::sendEvent(s.window->menuBar(), &left_the_menu_bar);
  EXPECT_EQ(status_of(s), opened);
  QTest::qWait(5500);
  EXPECT_EQ(status_of(s), opened);
}

}  // namespace
