/*
 * Builds the main window and the free functions its controls call. The view sits over nine grid
 * rows with a control panel below it: a legend with Optimize, two sliders, and the edit buttons.
 * The Option and Display menus each hold a whole panel, and File and Function hold plain actions.
 * Each control calls, through a lambda, a free function that takes the window and changes the
 * view's state: its mode, selection, constraint sets or lambda. That function then reports through
 * show_status, and changes to data the worker thread also reads go through with_worker_waiting.
 * The view must exist before the block builders run, because they place its widgets and store new
 * ones into it.
 */
#include "app/main_windows.h"

#include <string>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QWidgetAction>

#include "app/gl_widget.h"
#include "app/q_slider_change_alpha.h"
#include "app/selection_edits.h"
#include "app/worker_steps.h"

namespace {

// on_balance_changed finds the slider by this object name, so the two uses must stay the same
// string.
const char* const balance_slider_name = "balance_slider";
// At the window's least size the sliders keep room to be dragged and the view room to
// show a drawing.
constexpr int least_slider_width = 200;
constexpr int least_view_height = 300;

// A short bold line of five bar glyphs in the given colour, right-aligned so it sits against its
// label in the next column.
QLabel* legend_bar(QWidget* parent, const char* colour) {
  QLabel* bar = new QLabel(QString(5, QChar(0x2015)), parent);
  bar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar->setStyleSheet(QString("QLabel { color : %1; font:bold;}").arg(colour));
  return bar;
}

}  // namespace

MainWindows::MainWindows(QWidget* parent) : QMainWindow(parent) {
  QWidget* central = new QWidget(this);
  // main_gl_widget is assigned only once gl_widget's constructor has returned, so nothing reading
  // it sees a partly built view.
  gl = new gl_widget(this);
  main_gl_widget = gl;

  setGeometry(100, 126, 1024, 1024);
  // Lambda is set through the balance slider built below, so the view's own spin box is not shown.
  gl->lambda_spin_box->hide();
  gl->setMinimumHeight(least_view_height);

  QWidget* panel = new QWidget(this);
  QGridLayout* panel_grid = new QGridLayout(panel);
  panel_grid->addWidget(make_legend_block(), 0, 0);
  panel_grid->addWidget(make_slider_block(), 0, 1);
  panel_grid->addWidget(make_button_block(), 0, 2);
  setStyleSheet("QLabel, QWidget { font: 18px \"Times New Roman\";}");
  QGridLayout* grid = new QGridLayout(central);
  // The view takes rows 0 to 8 and the panel sits at row 10, leaving row 9 empty.
  grid->addWidget(gl, 0, 0, 9, 1);
  grid->addWidget(panel, 10, 0);
  setCentralWidget(central);

  make_file_menu();
  QWidget* option_panel = make_option_panel();
  QWidget* display_panel = make_display_panel();
  QMenu* option = menuBar()->addMenu("Option");
  QMenu* display = menuBar()->addMenu("Display");
  // Each panel is reparented from the window to its menu and becomes that menu's single entry, so
  // opening the menu shows the panel itself.
  for (auto [menu, content] : {std::pair{option, option_panel}, std::pair{display, display_panel}}) {
    QWidgetAction* action = new QWidgetAction(menu);
    content->setParent(menu);
    action->setDefaultWidget(content);
    menu->addAction(action);
  }
  make_function_menu();
  statusBar();  // shows the actions' status tips and the buttons' messages
}

MainWindows::~MainWindows() = default;

QWidget* MainWindows::make_legend_block() {
  QWidget* block = new QWidget(this);
  QGridLayout* grid = new QGridLayout(block);
  const char* colours[] = {"red", "blue", "green"};
  const char* texts[] = {"Initial curve network", "Refined curve network", "Selected curve"};
  for (int row = 0; row < 3; ++row) {
    grid->addWidget(legend_bar(this, colours[row]), row, 0);
    grid->addWidget(new QLabel(texts[row], this), row, 1);
  }
  QPushButton* optimize = new QPushButton("Optimize", this);
  gl->optimize_button = optimize;
  // Connected to pressed, so it fires on mouse down. Storing the button in gl lets
  // on_optimize_pressed choose between starting and pausing by its text.
  connect(optimize, &QPushButton::pressed, this, [this] { on_optimize_pressed(this); });
  grid->addWidget(optimize, 3, 0, 1, 2);
  return block;
}

QWidget* MainWindows::make_slider_block() {
  QWidget* block = new QWidget(this);
  QGridLayout* grid = new QGridLayout(block);
  grid->addWidget(new QLabel("High perturbations", this), 0, 0);
  gl->iteration_slider->setMinimumWidth(least_slider_width);
  grid->addWidget(gl->iteration_slider, 0, 1);
  grid->addWidget(new QLabel("Low perturbations", this), 0, 2);

  QSlider* balance = new QSlider(Qt::Horizontal, this);
  balance->setObjectName(balance_slider_name);
  balance->setMinimum(0);
  balance->setSingleStep(1);
  balance->setMaximum(1000);
  // The slider's 0..1000 range stands for lambda in [0, 1]. For example, lambda 0.25 gives 250,
  // and the cast truncates, so 0.2999 gives 299. The value is set before the connect below, so it
  // does not trigger on_balance_changed.
  balance->setValue(static_cast<int>(1000 * gl->worker.optimiser.lambda));
  balance->setMinimumWidth(least_slider_width);
  connect(balance, &QSlider::valueChanged, this, [this](int v) { on_balance_changed(this, v); });
  gl->balance_slider = balance;
  // Small lambda follows the strokes closely, large lambda keeps few and simple curves.
  QLabel* left = new QLabel("Fidelity", this);
  left->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(left, 1, 0);
  grid->addWidget(balance, 1, 1);
  grid->addWidget(new QLabel("Simplicity", this), 1, 2);
  return block;
}

QWidget* MainWindows::make_button_block() {
  QWidget* block = new QWidget(this);
  QGridLayout* grid = new QGridLayout(block);
  // The buttons go down one column in this order. The function pointer is copied into f because a
  // structured binding cannot be captured by a lambda before C++20.
  const std::pair<const char*, void (*)(MainWindows*)> buttons[] = {
      {"Merge", on_merge_pressed},
      {"Split", on_split_pressed},
      {"Freeze", on_freeze_pressed},
      {"Unselect", on_unselect_pressed},
  };
  int row = 0;
  for (const auto& [text, fn] : buttons) {
    QPushButton* button = new QPushButton(text, this);
    connect(button, &QPushButton::pressed, this, [this, f = fn] { f(this); });
    grid->addWidget(button, row++, 0);
  }
  return block;
}

void MainWindows::make_file_menu() {
  QMenu* file = menuBar()->addMenu("File");
  // A generic lambda, so each action's slot keeps its own lambda type when passed to connect.
  auto add = [&](const char* text, QKeySequence keys, const char* tip, auto&& fn) {
    QAction* action = new QAction(text, this);
    action->setShortcut(keys);
    action->setStatusTip(tip);
    connect(action, &QAction::triggered, this, fn);
    file->addAction(action);
  };
  add("Open Sketch", QKeySequence(Qt::CTRL + Qt::Key_O), "open a sketch", [this] { gl->open_file(true); });
  add("Open Graph", QKeySequence(Qt::CTRL + Qt::Key_G), "open a graph", [this] { gl->open_graph(); });
  add("Save Graph", QKeySequence(Qt::CTRL + Qt::Key_S), "save a graph", [this] { gl->save_graph(); });
  add("Exit", QKeySequence(Qt::Key_Escape), "quit the application", [this] { exit_event_stop_thread(); });
}

QWidget* MainWindows::make_option_panel() {
  QWidget* panel = new QWidget(this);
  QGridLayout* grid = new QGridLayout(panel);
  grid->addWidget(new QLabel("Max number open curves", this), 2, 0);
  grid->addWidget(gl->open_curves_spin_box, 2, 1);
  grid->addWidget(new QLabel("Min length open curves", this), 3, 0);
  grid->addWidget(gl->open_length_spin_box, 3, 1);
  grid->addWidget(new QLabel("Min region size", this), 4, 0);
  grid->addWidget(gl->region_spin_box, 4, 1);

  grid->addWidget(new QLabel("Degree penalty [mu]", this), 6, 0);
  // The range is 0 to 1000 in steps of 0.01. As with the slider, the starting value is set before
  // the connect, so degree_penalty is not written back at start.
  QDoubleSpinBox* penalty = new QDoubleSpinBox(this);
  penalty->setRange(0, 1000);
  penalty->setSingleStep(0.01);
  penalty->setValue(gl->degree_penalty);
  connect(penalty, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this](double v) { on_degree_penalty_changed(this, v); });
  grid->addWidget(penalty, 6, 1);

  grid->addWidget(new QLabel("Curve degree", this), 7, 0);
  QWidget* degrees = new QWidget(this);
  QGridLayout* degree_grid = new QGridLayout(degrees);
  // Label d goes in column 2d and its box in 2d+1, so d = 1..3 uses columns 2 to 7. The boxes
  // start checked, but only later changes reach allowed_degree.
  for (int d = 1; d <= 3; ++d) {
    degree_grid->addWidget(new QLabel(QString::number(d), this), 0, 2 * d);
    QCheckBox* box = new QCheckBox(this);
    box->setChecked(true);
    connect(box, &QCheckBox::stateChanged, this, [this, d](int state) { on_degree_checkbox(this, d, state); });
    degree_grid->addWidget(box, 0, 2 * d + 1);
  }
  grid->addWidget(degrees, 7, 1);
  return panel;
}

QWidget* MainWindows::make_display_panel() {
  QWidget* panel = new QWidget(this);
  QGridLayout* grid = new QGridLayout(panel);
  const char* names[] = {"Input", "Region extracted", "Initial curves", "Output"};
  for (int row = 1; row <= 4; ++row) {
    grid->addWidget(new QLabel(names[row - 1], this), row, 0);
    q_slider_change_alpha* slider = new q_slider_change_alpha(Qt::Horizontal, this);
    slider->setRange(0, 255);
    slider->setValue(255);
    grid->addWidget(slider, row, 1);
    gl->alpha_sliders.push_back(slider);
  }
  // Alpha 0 of the 0..255 range set on the second slider created above, the one in the "Region
  // extracted" row.
  gl->alpha_sliders[1]->setValue(0);  // the region image starts hidden
  return panel;
}

void MainWindows::make_function_menu() {
  QMenu* function = menuBar()->addMenu("Function");
  QAction* recompute = new QAction("Recompute topological graph", this);
  connect(recompute, &QAction::triggered, this, [this] { gl->open_file(false); });
  function->addAction(recompute);
  QAction* clear = new QAction("Clear constraints", this);
  connect(clear, &QAction::triggered, this, [this] { on_clear_constraints(this); });
  function->addAction(clear);
}

void MainWindows::exit_event_stop_thread() {
  // close() then delivers a close event, so closeEvent calls stop_and_join_worker again on this
  // path.
  gl->stop_and_join_worker();
  close();
}

void MainWindows::closeEvent(QCloseEvent* event) {
  gl->stop_and_join_worker();
  event->accept();
}

bool MainWindows::event(QEvent* event) {
  // The pointer leaving a menu entry or the menu bar sends an empty tip, which would
  // clear the outcome of the last action.
  if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty() && gl != nullptr) {
    statusBar()->showMessage(QString::fromStdString(gl->status_note()));
    // Returning true keeps QMainWindow from handling the empty tip, which would clear the bar.
    return true;
  }
  return QMainWindow::event(event);
}

namespace {

// Optimize, Split, Merge and Unselect end freeze mode, whatever else they do; true when
// it was on.
bool leave_freeze_mode(gl_widget* gl, int mode) {
  // The mode changes only when freeze mode was on; any other mode stays as it was.
  const bool was_freezing = gl->interaction_mode == mode_freeze;
  if (was_freezing) gl->interaction_mode = mode;
  return was_freezing;
}

// The outcome line, after the note that freeze mode ended when it did.
std::string after_freeze(bool was_freezing, const std::string& outcome) {
  // When freeze mode was just left, the freeze_mode_ended note comes first, joined to the outcome
  // by one space.
  return was_freezing ? std::string(freeze_mode_ended) + " " + outcome : outcome;
}

// Singular only for exactly one: 1 gives "1 picked pair", while 0 and 3 give "0 picked pairs" and
// "3 picked pairs".
std::string pairs_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " picked pair" : " picked pairs"); }

}  // namespace

void on_optimize_pressed(MainWindows* window) {
  gl_widget* gl = window->gl;
  if (gl->drawing_held()) return;
  // An empty image_path tells "nothing opened" apart from "extraction still running" while the
  // worker has not passed the optimiser's set-up.
  if (gl->worker.step <= step_optimiser_set_up) {
    gl->show_status(gl->image_path.empty() ? "Nothing to optimise: open a sketch or a graph first."
                                           : "The extraction is still running: Optimize starts the run once it has ended.");
    return;
  }
  const bool was_freezing = leave_freeze_mode(gl, mode_merge);
  // Merge mode is set whether or not freeze mode was on, so picks after Optimize or Pause are
  // always merge picks.
  gl->interaction_mode = mode_merge;
  if (gl->optimize_button->text() == "Optimize") {
    // Said after the fact: a run that ends at once says so itself, and one with nothing
    // left must not be said to go on.
    switch (gl->resume_run(after_freeze(was_freezing, ""))) {
      case run_resumption::goes_on:
        gl->show_status(after_freeze(was_freezing, "The run goes on: Pause holds it."));
        break;
      case run_resumption::ended:
        break;
      case run_resumption::nothing_to_run:
        // No iteration left: holds_fragments tells an exhausted run apart from a network that
        // never had anything to optimise.
        gl->show_status(after_freeze(was_freezing, holds_fragments(gl->network)
                                                       ? "The run has reached its last iteration."
                                                       : "The curve network holds no fragment: nothing to optimise."));
        break;
    }
  } else {
    gl->pause_run();
    gl->show_status(after_freeze(was_freezing, "The run is held: Optimize goes on with it."));
  }
}

void on_balance_changed(MainWindows* window, int value) {
  gl_widget* gl = window->gl;
  const QSlider* balance = window->findChild<QSlider*>(balance_slider_name);
  // The maximum is read from the slider rather than fixed. For example, 250 of 1000 gives 0.25.
  const float lambda = static_cast<float>(value) / static_cast<float>(balance->maximum());
  // The confirmation applies it while the worker waits; without a worker nothing races.
  gl->pending_lambda = lambda;
  // pending_lambda is always written. The optimiser's lambda is written directly only when there
  // is no worker thread to race with.
  if (gl->threads.empty()) gl->worker.optimiser.lambda = lambda;
}

namespace {

// Merge and Split: the pairs become constraints, then edits.
void record_and_apply(MainWindows* window, int mode) {
  gl_widget* gl = window->gl;
  if (gl->drawing_held()) return;
  const bool was_freezing = leave_freeze_mode(gl, mode);
  // Only complete pairs count; a single leftover pick adds nothing to picked.
  const std::size_t picked = complete_pair_count(gl->selection);
  if (picked == 0) {
    gl->show_status(after_freeze(was_freezing, "Pick two fragments first (Ctrl+click or right click)."));
    return;
  }
  std::size_t recorded = 0;
  // The constraint set, the mode and apply_selection all change while the worker waits. A false
  // result means nothing here ran.
  const bool edited = gl->with_worker_waiting([&] {
    fragment_pairs& pairs = mode == mode_merge ? gl->must_merge : gl->must_split;
    recorded = record_picked_pairs(gl->selection, pairs);
    gl->interaction_mode = mode;
    gl->apply_selection();
  });
  if (!edited) return;  // the status bar says why
  // Pairs were picked but none was recorded, so each one was rejected.
  if (recorded == 0) {
    gl->show_status("The picked fragments are one fragment or are not connected.");
    return;
  }
  std::string outcome = mode == mode_merge ? "Merged the fragments of " + pairs_text(recorded) + " onto one curve."
                                           : "Split the fragments of " + pairs_text(recorded) + " onto different curves.";
  // For example, with 3 picked and 2 recorded, merging ends with "…of 2 picked pairs onto one
  // curve. The other 1 are one fragment or are not connected."
  if (recorded < picked)
    outcome += " The other " + std::to_string(picked - recorded) + " are one fragment or are not connected.";
  gl->show_status(outcome);
}

}  // namespace

void on_merge_pressed(MainWindows* window) { record_and_apply(window, mode_merge); }

void on_split_pressed(MainWindows* window) { record_and_apply(window, mode_split); }

void on_freeze_pressed(MainWindows* window) {
  if (window->gl->drawing_held()) return;
  // The mode is set before apply_selection, so the selection is applied under freeze mode.
  window->gl->interaction_mode = mode_freeze;
  window->gl->apply_selection();
  // Names every way out, to keep in step with leave_freeze_mode's callers and with
  // clear_drawing, which every open and Recompute go through.
  window->gl->show_status(
      "Freeze mode: each pick freezes the curves of the picked fragment; Optimize, Pause, Split, Merge, Unselect, "
      "opening a drawing or Recompute ends it.");
}

void on_unselect_pressed(MainWindows* window) {
  gl_widget* gl = window->gl;
  // Leaving freeze mode here goes to split mode, not to merge mode as Optimize does.
  const bool was_freezing = leave_freeze_mode(gl, mode_split);
  gl->selection.clear();
  // The selected-curve buffer is rebuilt from the now empty selection, and update() repaints the
  // view.
  gl->update_selected_drawable(&gl->vbo_selected);
  gl->update();
  // When freeze mode was on, only the freeze_mode_ended note is shown.
  gl->show_status(was_freezing ? freeze_mode_ended : "Unselected: no fragment is picked.");
}

void on_degree_penalty_changed(MainWindows* window, double value) {
  // Written straight from the GUI thread, without with_worker_waiting.
  window->gl->degree_penalty = static_cast<float>(value);
}

// state is the Qt check state as an int: 0 unchecked, 2 checked. d runs from 1 to 3, so
// allowed_degree is indexed up to 3.
void on_degree_checkbox(MainWindows* window, int d, int state) { window->gl->allowed_degree[d] = state; }

void on_clear_constraints(MainWindows* window) {
  gl_widget* gl = window->gl;
  // The three sets are emptied in one wait. When it returns false, nothing is said here.
  const bool cleared = gl->with_worker_waiting([gl] {
    gl->must_split.clear();
    gl->must_merge.clear();
    gl->fixed_curves.clear();
  });
  if (cleared) gl->show_status("Constraints cleared: no split, merge or freeze is kept.");
}
