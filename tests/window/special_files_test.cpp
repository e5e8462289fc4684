// Nodes that are no image or graph file (FIFOs, devices, a socket, a folder, a file whose
// reads fail) met through every way the window opens a file, while a run goes on: each is
// refused at once with its reason, and the drawing and its run stay. A read that waits
// for ever ends the process (hang_guard) instead of the suite's time.

#include "window_session.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "qt_support/crafted_graph.h"
#include "support/special_files.h"

namespace {

namespace fs = std::filesystem;
using window_test::window_session;

int shown_iteration(const window_session& s) { return s.gl->iteration_slider->value(); }

// What stays of the drawing shown when an open is refused: the same network (its layer
// graphs at the same addresses, which the pick index holds), the same image in memory.
struct shown_drawing {
  std::string image_path;
  const uchar* image = nullptr;
  std::set<layer_graph*> indexed;

  explicit shown_drawing(const window_session& s) : image_path(s.gl->image_path), image(s.gl->input_image.data) {
    for (const auto& entry : s.gl->pick_index) indexed.insert(entry.first);
  }
  bool operator==(const shown_drawing& o) const {
    return image_path == o.image_path && image == o.image && indexed == o.indexed;
  }
};

TEST(SpecialFiles, EveryWayOfOpeningRefusesThemAtOnceAndTheRunGoesOn) {
  window_session s(100000000);  // a run that only the next drawing ends
  const std::string house = s.folder.add_example("house.png");
  const fixtures::special_files nodes(s.folder.dir / "nodes");
  ASSERT_TRUE(s.open_sketch(house));
  // The drawing saved after its set-up: its copy names each node as its sketch.
  const std::string good = s.folder.path("in/good.graph");
  const std::string saved = s.save_graph(good);
  ASSERT_TRUE(fs::exists(good));
  const std::string named = s.folder.path("in/named.graph");

  s.press("Optimize");
  ASSERT_TRUE(s.wait_for([&] { return shown_iteration(s) > 0; }, 60000)) << "the run did not start";
  const shown_drawing before(s);
  ASSERT_FALSE(before.indexed.empty());

  // How each way reaches the node: the message names `file` (and `graph` when not empty),
  // and gives the node's reason for a file of the kind `kind`.
  struct way {
    const char* name;
    const char* kind;
    // Readies the way for the node and opens it, setting what the message is to name.
    std::function<void(const fixtures::special_file&, std::string& file, std::string& graph)> open;
    bool chosen = true;  // the node is chosen in the file dialog, which goes into a folder instead
  };
  const way ways[] = {
      {"Open Sketch", "an image file",
       [&](const fixtures::special_file& node, std::string& file, std::string&) {
         file = node.path.string();
         s.dialogs.files.push_back(file);
         s.type(Qt::Key_O, Qt::ControlModifier);
       }},
      {"Open Graph", "a graph file",
       [&](const fixtures::special_file& node, std::string& file, std::string&) {
         file = node.path.string();
         s.dialogs.files.push_back(file);
         s.type(Qt::Key_G, Qt::ControlModifier);
       }},
      {"Open Graph of a drawing whose sketch is the node", "an image file",
       [&](const fixtures::special_file& node, std::string& file, std::string& graph) {
         file = node.path.string();
         graph = named;
         std::ofstream(named, std::ios::binary) << qt_test::with_stored_image_path(saved, file);
         s.dialogs.files.push_back(named);
         s.type(Qt::Key_G, Qt::ControlModifier);
       },
       false},
      // The node itself moved to where the sketch was read from (and back after).
      {"Recompute", "an image file",
       [&](const fixtures::special_file& node, std::string& file, std::string&) {
         file = house;
         fs::rename(house, s.folder.path("in/house_kept.png"));
         fs::rename(node.path, house);
         s.dialogs.file_accepted_ms = s.dialogs.now_ms();
         s.action("Recompute topological graph")->trigger();
         fs::rename(house, node.path);
         fs::rename(s.folder.path("in/house_kept.png"), house);
       },
       false},
  };

  for (const way& w : ways) {
    for (const fixtures::special_file& node : nodes.all()) {
      if (w.chosen && fs::is_directory(node.path)) continue;
      SCOPED_TRACE(std::string(w.name) + ": " + node.what);
      s.dialogs.messages.clear();
      std::string file, graph;
      std::string said;
      {
        const fixtures::hang_guard guard(10, std::string(w.name) + ": " + node.what);
        testing::internal::CaptureStderr();
        w.open(node, file, graph);
        const bool boxed = s.wait_for([&] { return !s.dialogs.messages.empty(); }, 5000);
        said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(boxed) << "no message box";
      }
      const qint64 took_ms = s.dialogs.message_seen_ms - s.dialogs.file_accepted_ms;
      std::cout << "[ refused  ] " << w.name << ": " << node.what << " in " << took_ms << " ms" << std::endl;
      EXPECT_LT(took_ms, 1000);
      const std::string& box = s.dialogs.messages[0];
      const std::string reason = node.reason.back() == ' ' ? node.reason + w.kind : node.reason;
      EXPECT_NE(box.find(file), std::string::npos) << box;
      EXPECT_NE(box.find(graph), std::string::npos) << box;
      EXPECT_NE(box.find(reason), std::string::npos) << box;
      EXPECT_NE(box.find("Nothing is opened."), std::string::npos) << box;
      EXPECT_EQ(s.window->statusBar()->currentMessage().toStdString(), box);
      EXPECT_NE(said.find(box), std::string::npos) << said;

      EXPECT_TRUE(shown_drawing(s) == before) << "the drawing shown was replaced";
      EXPECT_EQ(s.gl->optimize_button->text(), "Pause");
      const int from = shown_iteration(s);
      EXPECT_TRUE(s.wait_for([&] { return shown_iteration(s) > from + 1; }, 20000)) << "the run stopped";
    }
  }

  // The program goes on: the saved drawing opens and takes over.
  s.dialogs.messages.clear();
  s.dialogs.files.push_back(good);
  s.type(Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(s.dialogs.messages.empty()) << s.dialogs.messages.front();
  EXPECT_EQ(s.window->statusBar()->currentMessage().toStdString(), "Opened the graph " + good + ".");
  EXPECT_EQ(s.gl->image_path, house);
}

}  // namespace
