/*
 * Runs the real program under a private X server and drives it the way a user would. A small
 * process type starts children with fork and exec and stops them by pid. The run helper shells out
 * commands such as xdotool, xprop and import against the session's display. SetUp lays out a
 * temporary folder, then starts Xvfb, then openbox on it, then the program, and finally finds the
 * program's main window. Later steps locate the on-screen controls by colour in screenshots, and
 * TearDown ends the three processes in reverse order.
 */
#include "window/real_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace real_x {

using clock_type = std::chrono::steady_clock;

// Checks done before the deadline, so a condition that turns true just at the deadline still
// counts. It polls every 50 ms, so it can overrun the timeout by one sleep plus the cost of
// done().
bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (clock_type::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void process::start(const std::vector<std::string>& argv, const std::string& display, const fs::path& folder,
                    const fs::path& log, int keep_fd) {
  // Everything the child needs is made before the fork: the test process has threads.
  std::vector<std::string> env;
  // Copies the test's environment, dropping DISPLAY and XDG_CURRENT_DESKTOP so the child sees only
  // the display passed here.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // No desktop's native dialogs; the display is the session's.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("XDG_CURRENT_DESKTOP=", 0) == 0) continue;
    env.push_back(entry);
  }
  // An empty display leaves the child with no DISPLAY at all; start_display relies on this to
  // launch Xvfb.
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> args, envp;
  // The char pointers point into argv and env, and those strings are still there in the child
  // because fork copies the address space.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // Because of O_CLOEXEC, the original descriptor closes at exec, while the dup2 copies on 1 and 2
  // stay open.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid = fork();
  // This branch is the parent, where pid is the child's pid, or -1 if fork failed. The parent
  // drops its copy of the log descriptor.
  if (pid != 0) {
    close(out);
    return;
  }
  // Exit code 126 marks a folder that could not be entered and 127 an exec that failed, so
  // waitpid's status tells the two apart.
  if (chdir(folder.c_str()) != 0) _exit(126);
  dup2(out, 1);
  dup2(out, 2);
  // Closes inherited descriptors 3 to 1023 except keep_fd, so Xvfb keeps the write end of its
  // display pipe and nothing else leaks into the child.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep_fd) close(fd);
  execvpe(args[0], args.data(), envp.data());
  _exit(127);
}

// Reaps without blocking. A pid of -1 or less counts as exited, and a successful reap resets pid
// so later calls and end() return at once.
bool process::exited() {
  if (pid <= 0) return true;
  if (waitpid(pid, &status, WNOHANG) == pid) {
    pid = -1;
    return true;
  }
  return false;
}

// Sends SIGTERM and allows 3 s for the child to exit. After that it sends SIGKILL and waits
// blocking, so no zombie is left.
void process::end() {
  if (exited()) return;
  kill(pid, SIGTERM);
  if (!wait_until([&] { return exited(); }, 3000)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
  }
}


// Discards stderr and collects stdout in chunks of up to 4095 bytes. status receives pclose's wait
// status, or -1 with empty text if popen failed.
std::string run(const std::string& display, const std::string& command, int* status) {
  const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  FILE* pipe = popen(line.c_str(), "r");
  std::string text;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) text += buffer;
  const int rc = pipe ? pclose(pipe) : -1;
  if (status) *status = rc;
  return text;
}

// A file that cannot be opened gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Each search restarts past the previous match, so matches never overlap: "aaaa" searched for
  // "aa" counts 2.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

int differing_pixels(const cv::Mat& a, const cv::Mat& b) {
  // When size or type differ, every pixel of a counts as different.
  if (a.size() != b.size() || a.type() != b.type()) return a.rows * a.cols;
  cv::Mat d;
  cv::absdiff(a, b, d);
  std::vector<cv::Mat> channels;
  cv::split(d, channels);
  // A pixel counts if any channel differs by more than 8: (100,100,100) against (105,109,100)
  // counts, because 9 > 8.
  cv::Mat any = channels[0] > 8;
  for (std::size_t c = 1; c < channels.size(); ++c) any |= channels[c] > 8;
  return cv::countNonZero(any);
}

void real_session::SetUp() {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "xprop"})
    ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
        << tool << " is missing: run scripts/setup";
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  // Adding the test name and the pid keeps tests running in parallel processes out of each other's
  // folders.
  dir = fs::path(testing::TempDir()) / ("real_session_" + std::string(info->name()) + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  fs::copy(fs::path(VELLUMTRACE_SOURCE_DIR) / "config", dir / "config", fs::copy_options::recursive);
  fs::create_directory_symlink(fs::path(VELLUMTRACE_SOURCE_DIR) / "shader", dir / "shader");
  fs::copy_file(fs::path(VELLUMTRACE_SOURCE_DIR) / "examples" / "house.png", dir / "in" / "house.png");
  // A run long enough to pause and resume, with a progress line every 30000 iterations.
  std::ofstream(dir / "config" / "recuit.conf") << "recuit 3000000 1 0.9999 0.25 0.01\n";
  std::ofstream(dir / "config" / "input_sketch.conf") << "out\n0\n";
  std::ofstream(dir / "config" / "default_dir_open.conf") << "in\n";
  prepare();

  // A server now and then dies before it names its display, or just after (when several
  // sessions start at once), and the window manager then finds none: start both again.
  bool window_manager_up = false;
  // Each attempt starts a fresh Xvfb and openbox, up to five times.
  for (int attempt = 0; attempt < 5 && !window_manager_up; ++attempt) window_manager_up = start_window_manager();
  ASSERT_TRUE(window_manager_up) << "no display with openbox; Xvfb said: " << read_file(dir / "xvfb.log")
                                 << "openbox said: " << read_file(dir / "openbox.log");

  // The program runs in dir, where config/, shader/ and in/ were just laid out.
  app.start({VELLUMTRACE_GUI_EXE}, display, dir, dir / "app.log");
  ASSERT_TRUE(wait_until([&] { return find_main_window(); }, 60000)) << "no window of vellumtrace";
}

bool real_session::start_window_manager() {
  start_display();
  if (display.empty()) return false;
  // Under a loaded machine (the sanitizer suite runs eight tests at once) the window
  // manager and the program can take many seconds to come up.
  wm.start({"openbox", "--sm-disable"}, display, dir, dir / "openbox.log");
  // The root's _NET_SUPPORTING_WM_CHECK property appears only once openbox has set it, and xprop
  // then prints "window id".
  const auto managed = [&] {
    return run(display, "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
  };
  // wait_until can also return true because one of the processes died, so both are checked again
  // before reporting success.
  if (wait_until([&] { return wm.exited() || xvfb.exited() || managed(); }, 60000) && !wm.exited() &&
      !xvfb.exited())
    return true;
  wm.end();
  xvfb.end();
  display.clear();
  return false;
}

void real_session::start_display() {
  int fds[2];
  if (pipe(fds) != 0) return;
  xvfb.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1280x24", "-nolisten", "tcp"},
             "", dir, dir / "xvfb.log", fds[1]);
  close(fds[1]);
  // Waits up to 60 s for Xvfb to write its display number. The buffer is zeroed and read at most
  // 31 bytes, so atoi sees a terminated string: "3\n" becomes ":3".
  pollfd p{fds[0], POLLIN, 0};
  char number[32] = {};
  const bool named = poll(&p, 1, 60000) > 0 && read(fds[0], number, sizeof number - 1) > 0;
  close(fds[0]);
  if (named) {
    const std::string named_display = ":" + std::to_string(std::atoi(number));
    int status = -1;
    // The server counts as ready once "xprop -root" exits 0 on that display. The comma expression
    // runs the command first, then tests its status.
    if (wait_until([&] { return xvfb.exited() || (run(named_display, "xprop -root >/dev/null 2>&1", &status), status == 0); }, 20000) &&
        !xvfb.exited()) {
      display = named_display;
      return;
    }
  }
  // On any failure, display stays empty.
  xvfb.end();
}

void real_session::TearDown() {
  // Stops the program first, then the window manager, then the server.
  app.end();
  wm.end();
  xvfb.end();
  // VELLUMTRACE_KEEP_SESSIONS keeps the folder of a test that passed, to look at its
  // screenshots.
  if (!HasFailure() && !std::getenv("VELLUMTRACE_KEEP_SESSIONS")) fs::remove_all(dir);
}

bool real_session::find_main_window() {
  // Among the visible windows of the app's pid, the first one at least 1000 by 1000 becomes
  // window. A missing WIDTH or HEIGHT reads as 0.
  std::istringstream ids(run(display, "xdotool search --onlyvisible --pid " + std::to_string(app.pid)));
  for (std::string id; ids >> id;) {
    const std::string g = run(display, "xdotool getwindowgeometry --shell " + id);
    const auto value = [&](const std::string& key) {
      const std::size_t at = g.find(key + "=");
      return at == std::string::npos ? 0 : std::stoi(g.substr(at + key.size() + 1));
    };
    if (value("WIDTH") >= 1000 && value("HEIGHT") >= 1000) {
      window = id;
      return true;
    }
  }
  return false;
}

void real_session::key(const std::string& keys) {
  // windowactivate --sync waits for the focus change, so the keys reach the main window. There is
  // 40 ms between keys.
  run(display, "xdotool windowactivate --sync " + window + " key --delay 40 " + keys);
}

void real_session::click(int x, int y) {
  // The coordinates are relative to the main window, and the 300 ms pause lets the program handle
  // the click.
  run(display, "xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                   " click 1");
  pause_ms(300);
}

bool real_session::dialog_open(const std::string& title) {
  // The title is anchored as a whole-name pattern; empty output means no such window is visible.
  return !run(display, "xdotool search --onlyvisible --name '^" + title + "$'").empty();
}

::testing::AssertionResult real_session::saved_graph(const std::string& name) {
  answer_dialog("ctrl+s", "Save File", name);
  // The file is looked for under in/, the folder written to default_dir_open.conf.
  if (wait_until([&] { return fs::exists(dir / "in" / (name + ".graph")); }, 10000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "in/" << name << ".graph was not saved";
}

void real_session::answer_dialog(const std::string& shortcut, const std::string& title, const std::string& name) {
  key(shortcut);
  // A failed ASSERT here returns only from this function, so callers should check HasFailure if
  // they need to stop.
  ASSERT_TRUE(wait_until([&] { return dialog_open(title); }, 10000)) << "no dialog " << title;
  pause_ms(300);
  run(display, "xdotool type --delay 40 '" + name + "'");
  pause_ms(300);
  // The timestamp is taken just before Return, so timings measured from answered include the
  // dialog closing.
  answered = clock_type::now();
  run(display, "xdotool key Return");
  ASSERT_TRUE(wait_until([&] { return !dialog_open(title); }, 10000)) << title << " stays open";
}

bool real_session::box_open() {
  std::istringstream ids(run(display, "xdotool search --onlyvisible --name '^Vellumtrace$'"));
  for (std::string id; ids >> id;) {
    // Skips the main window; any other window named exactly "Vellumtrace" and narrower than 1000
    // px is taken as a box.
    if (id == window) continue;
    const std::string g = run(display, "xdotool getwindowgeometry --shell " + id);
    const std::size_t at = g.find("WIDTH=");
    if (at != std::string::npos && std::stoi(g.substr(at + 6)) < 1000) return true;
  }
  return false;
}

cv::Mat real_session::screenshot(const std::string& name) {
  const fs::path p = dir / (name + ".png");
  run(display, "import -window " + window + " png:" + p.string());
  // If import wrote no file, imread returns an empty Mat.
  return cv::imread(p.string(), cv::IMREAD_COLOR);
}

::testing::AssertionResult real_session::open_sketch(const std::string& name, cv::Mat& shot, layout& where) {
  answer_dialog("ctrl+o", "Open File", name);
  if (!wait_until([&] { return log().find("Number of curves:") != std::string::npos; }, 30000))
    return ::testing::AssertionFailure() << name << " reached no set-up:\n" << log();
  // The 500 ms pause gives the window time to redraw after the log line appears.
  pause_ms(500);
  shot = screenshot("opened");
  if (!find_layout(shot, where)) return ::testing::AssertionFailure() << "no legend in " << (dir / "opened.png");
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult real_session::open_sketch(const std::string& name, cv::Mat& shot, layout& where,
                                                     buttons& at) {
  const ::testing::AssertionResult opened = open_sketch(name, shot, where);
  if (!opened) return opened;
  if (!find_buttons(shot, where, at)) return ::testing::AssertionFailure() << "no buttons in " << (dir / "opened.png");
  return ::testing::AssertionSuccess();
}

bool find_layout(const cv::Mat& shot, layout& out) {
  // Over the left third of rows from to to, finds the mean row of matching pixels and their x
  // range. Fewer than 21 pixels gives -1.
  const auto bar_rows = [&](auto is_colour, int from, int to, int& x0, int& x1) {
    int y_sum = 0, n = 0;
    x0 = shot.cols;
    x1 = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < shot.cols / 3; ++x) {
        const cv::Vec3b c = shot.at<cv::Vec3b>(y, x);  // BGR
        if (!is_colour(c)) continue;
        y_sum += y;
        ++n;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    return n > 20 ? y_sum / n : -1;
  };
  int gx0, gx1, bx0, bx1;
  const int green = bar_rows([](cv::Vec3b c) { return c[1] > 100 && c[1] < 170 && c[0] < 60 && c[2] < 60; },
                             shot.rows / 2, shot.rows, gx0, gx1);
  if (green < 0) return false;
  // The blue bar is searched from 80 rows above the green bar up to 5 rows above it.
  const int blue = bar_rows([](cv::Vec3b c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; },
                            std::max(0, green - 80), green - 5, bx0, bx1);
  if (blue < 0) return false;
  // Green at row 900 and blue at 870 give pitch 30. Optimize is then at y = 930, and the view runs
  // from y = 45 with height 870 - 60 - 45 - 20 = 745.
  const int pitch = green - blue;
  out.optimize = {(gx0 + gx1) / 2, green + pitch};
  out.view = cv::Rect(0, 45, shot.cols, std::max(1, blue - 2 * pitch - 45 - 20));
  return true;
}

bool find_buttons(const cv::Mat& shot, const layout& where, buttons& out) {
  const auto bar_row = [&](auto is_colour) {
    int sum = 0, n = 0;
    // Scans only the rows below the view, in the left third.
    for (int y = where.view.y + where.view.height; y < shot.rows; ++y)
      for (int x = 0; x < shot.cols / 3; ++x)
        if (is_colour(shot.at<cv::Vec3b>(y, x))) {
          sum += y;
          ++n;
        }
    return n > 20 ? sum / n : -1;
  };
  const int red = bar_row([](cv::Vec3b c) { return c[2] > 200 && c[1] < 60 && c[0] < 60; });
  const int blue = bar_row([](cv::Vec3b c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; });
  const int green = bar_row([](cv::Vec3b c) { return c[1] > 100 && c[1] < 170 && c[0] < 60 && c[2] < 60; });
  // The Unselect button's borders on Optimize's row, in the right quarter.
  int x0 = shot.cols, x1 = -1;
  // Dark pixels, with every channel under 170, on Optimize's row in the right quarter. Their span
  // must be at least 30 px, and its middle gives one x shared by all four buttons.
  for (int x = 3 * shot.cols / 4; x < shot.cols - 2; ++x) {
    const cv::Vec3b c = shot.at<cv::Vec3b>(where.optimize.y, x);
    if (c[0] < 170 && c[1] < 170 && c[2] < 170) {
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
  }
  if (red < 0 || blue < 0 || green < 0 || x1 - x0 < 30) return false;
  const int x = (x0 + x1) / 2;
  out = {{x, red}, {x, blue}, {x, green}, {x, where.optimize.y}};
  return true;
}

int selected_pixels(const cv::Mat& view) {
  int n = 0;
  for (int y = 0; y < view.rows; ++y)
    for (int x = 0; x < view.cols; ++x) {
      const cv::Vec3b c = view.at<cv::Vec3b>(y, x);
      // Strong green pixels: G above 100, with B and R under 80.
      if (c[1] > 100 && c[0] < 80 && c[2] < 80) ++n;
    }
  return n;
}

cv::Mat red_curves(const cv::Mat& view) {
  cv::Mat mask;
  // The mask is 255 where R is at least 200 and B and G are at most 60, in OpenCV's BGR order.
  cv::inRange(view, cv::Scalar(0, 0, 200), cv::Scalar(60, 60, 255), mask);
  return mask;
}

}  // namespace real_x
