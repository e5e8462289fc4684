// The stem a .graph file stores names the folder of the drawing's results and the
// pictures in it, byte for byte: a name that is no UTF-8 or holds a control character
// must not pass through Qt's strings on its way to the disk. One too long for a file name
// is refused.

#include "window_session.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

#include "io/output_names.h"
#include "qt_support/crafted_graph.h"

namespace {

namespace fs = std::filesystem;
using window_test::window_session;

// The names of the output root's entries, as the file system holds them.
std::set<std::string> output_folder_names() {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(output_root)) names.insert(e.path().filename().string());
  return names;
}

TEST(StoredStem, ItsBytesNameTheFolderAndThePicturesOfTheRunAndOfRecompute) {
  window_session s(500);
  const std::string house = s.folder.add_example("house.png");
  ASSERT_TRUE(s.open_sketch(house));
  const std::string saved = s.save_graph(s.folder.path("in/good.graph"));
  ASSERT_FALSE(saved.empty());

  // Too long for the names of its pictures: refused, and the drawing shown stays.
  {
    const std::string long_graph = s.folder.path("in/long.graph");
    std::ofstream(long_graph, std::ios::binary) << qt_test::with_stored_stem(saved, std::string(300, 's'));
    const layer_graph* shown = &s.gl->network.front();
    s.dialogs.files.push_back(long_graph);
    s.type(Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(s.dialogs.messages.size(), 1u);
    const std::string& box = s.dialogs.messages[0];
    EXPECT_NE(box.find("Cannot read the graph file " + long_graph), std::string::npos) << box;
    EXPECT_NE(box.find("is 300 bytes long, more than the "), std::string::npos) << box;
    EXPECT_NE(box.find("255 bytes a file name may have"), std::string::npos) << box;
    EXPECT_EQ(s.gl->image_path, house);
    EXPECT_EQ(s.gl->image_stem, "house");
    EXPECT_EQ(&s.gl->network.front(), shown);
    EXPECT_EQ(s.gl->pick_index.count(&s.gl->network.front()), 1u);
    EXPECT_EQ(output_folder_names(), (std::set<std::string>{"house", "tmp"}));
  }

  // A drawing whose sketch has such a name stores it as its stem.
  std::set<std::string> folders = {"house", "tmp"};
  for (const std::string stem : {"\xff\xfe\xc0\xaf", "line\nbreak"}) {
    SCOPED_TRACE(quoted_stem(stem));
    s.dialogs.messages.clear();
    const std::string sketch = s.folder.path("in/" + stem + ".png");
    fs::copy_file(house, sketch);
    const std::string graph = s.folder.path("in/odd.graph");
    std::ofstream(graph, std::ios::binary)
        << qt_test::with_stored_stem(qt_test::with_stored_image_path(saved, sketch), stem);
    s.dialogs.files.push_back(graph);
    s.type(Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(s.dialogs.messages.empty()) << s.dialogs.messages.front();
    EXPECT_EQ(s.gl->image_stem, stem);
    ASSERT_NE(current_sketch_cstr, nullptr);
    EXPECT_EQ(current_sketch_name, stem);
    folders.insert(stem);
    EXPECT_EQ(output_folder_names(), folders);
    const fs::path folder = fs::path(output_root) / stem;
    EXPECT_TRUE(fs::is_directory(folder));

    // The end of its run writes its picture there.
    s.press("Optimize");
    ASSERT_TRUE(s.wait_for([&] { return s.gl->threads.empty() && s.gl->run_has_ended(); }));
    EXPECT_TRUE(fs::is_regular_file(folder / (stem + "_bezier_end.svg")));

    // Recompute traces its sketch again into a folder of the same bytes.
    fs::remove_all(folder);
    s.confirmed_step = -1;
    s.action("Recompute topological graph")->trigger();
    ASSERT_TRUE(s.wait_for_set_up());
    EXPECT_TRUE(s.dialogs.messages.empty()) << s.dialogs.messages.front();
    EXPECT_EQ(s.gl->image_stem, stem);
    EXPECT_TRUE(fs::is_regular_file(folder / (stem + network_picture_ending)));
    EXPECT_EQ(output_folder_names(), folders);
  }

  // A stored stem that is not its sketch's name is kept by Recompute too.
  const std::string kept = s.folder.path("in/kept.graph");
  std::ofstream(kept, std::ios::binary) << qt_test::with_stored_stem(saved, "kept");
  s.dialogs.files.push_back(kept);
  s.type(Qt::Key_G, Qt::ControlModifier);
  s.confirmed_step = -1;
  s.action("Recompute topological graph")->trigger();
  ASSERT_TRUE(s.wait_for_set_up());
  EXPECT_EQ(s.gl->image_stem, "kept");
  EXPECT_TRUE(fs::is_regular_file(fs::path(output_root) / "kept" / ("kept" + std::string(network_picture_ending))));
}

// Open Sketch takes a name before the extension as long as its pictures' names leave room
// for, 181 bytes where a file name may have 255; one byte more is refused with the limit,
// and the drawing shown stays.
TEST(StoredStem, OpenSketchTakesTheLongestStemThatLeavesRoomAndRefusesOneByteMore) {
  window_session s(100);
  if (longest_output_file_name() != 255) GTEST_SKIP() << "the output folder's file names are not of 255 bytes";
  const std::string house = s.folder.add_example("house.png");
  const std::string longest(181, 's'), over(182, 's');
  for (const std::string& stem : {longest, over}) fs::copy_file(house, s.folder.path("in/" + stem + ".png"));

  ASSERT_TRUE(s.open_sketch(s.folder.path("in/" + longest + ".png")));
  EXPECT_TRUE(s.dialogs.messages.empty()) << s.dialogs.messages.front();
  EXPECT_EQ(s.gl->image_stem, longest);
  EXPECT_TRUE(fs::is_regular_file(fs::path(output_root) / longest / (longest + network_picture_ending)));

  const std::string refused = s.folder.path("in/" + over + ".png");
  s.dialogs.files.push_back(refused);
  s.type(Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(s.dialogs.messages.size(), 1u);
  const std::string& box = s.dialogs.messages[0];
  EXPECT_NE(box.find("Cannot trace the image " + refused + ": the name before its extension, "), std::string::npos)
      << box;
  EXPECT_NE(box.find(" is 182 bytes long, more than the 181 that leave room for the endings of its pictures' names "
                     "and their temporary files' in the 255 bytes a file name may have"),
            std::string::npos)
      << box;
  EXPECT_EQ(s.gl->image_stem, longest);
  EXPECT_FALSE(fs::exists(fs::path(output_root) / over));
}

}  // namespace
