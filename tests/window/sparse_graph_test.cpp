// A drawing file whose counts its content cannot back, grown sparse to 40 GB, opened with
// Open Graph while a run goes on: the box names the count at once, the window takes no
// more memory for it, and the drawing and its run stay.

#include "window_session.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using window_test::window_session;

int shown_iteration(const window_session& s) { return s.gl->iteration_slider->value(); }

// Resident size of this process now, from /proc/self/statm (pages).
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(SparseGraph, CountsTheContentCannotBackAreRefusedAtOnceAndTheRunGoesOn) {
  window_session s(100000000);  // a run that only the next drawing ends
  ASSERT_TRUE(s.open_sketch(s.folder.add_example("house.png")));
  const std::string saved = s.save_graph(s.folder.path("in/good.graph"));
  s.press("Optimize");
  ASSERT_TRUE(s.wait_for([&] { return shown_iteration(s) > 0; }, 60000)) << "the run did not start";
  const std::string image_path = s.gl->image_path;

  // The stored path's length, then the first layer graph's fragment count.
  const std::size_t first_counts = 8 + image_path.size() + 8 + std::string("house").size() + 8;
  const struct {
    std::size_t at;
    const char* said;
  } cases[] = {
      {0, "image path length is 1500000000, more than 4095, the longest a path can be"},
      {first_counts,
       "fragment count is 1500000000, more than 193600, the pixels of the layer's 440 x 440 image (layer graph 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::string bytes = saved;
    const std::uint64_t high = 1500000000;
    std::memcpy(&bytes[c.at], &high, 8);
    const std::string sparse = s.folder.path("in/sparse.graph");
    std::ofstream(sparse, std::ios::binary) << bytes;
    fs::resize_file(sparse, 40ULL << 30);

    s.dialogs.messages.clear();
    const long before_kb = resident_kb();
    s.dialogs.files.push_back(sparse);
    s.type(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(s.wait_for([&] { return !s.dialogs.messages.empty(); }, 5000)) << "no message box";
    EXPECT_LT(s.dialogs.message_seen_ms - s.dialogs.file_accepted_ms, 1000);
    EXPECT_LT(resident_kb() - before_kb, 100 * 1024);
    EXPECT_EQ(s.dialogs.messages[0],
              "Cannot read the graph file " + sparse + " (" + c.said + "). Nothing is opened.");
    EXPECT_EQ(s.gl->image_path, image_path);
    EXPECT_EQ(s.gl->optimize_button->text(), "Pause");
    const int from = shown_iteration(s);
    EXPECT_TRUE(s.wait_for([&] { return shown_iteration(s) > from + 1; }, 20000)) << "the run stopped";
    fs::remove(sparse);
  }
}

}  // namespace
