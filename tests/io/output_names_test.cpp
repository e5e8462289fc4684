#include "io/output_names.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "io/replacing_file.h"

namespace {

TEST(InputSketchConf, RootSlashAndFirstSketch) {
  struct Case { const char* text; const char* root; const char* sketch; };
  const Case cases[] = {
      {"out 2 a.png b.png", "out/", "a.png"},
      {"out/ 1 a.png", "out/", "a.png"},
      {"out\\ 0", "out\\", nullptr},
      {"res 0 a.png", "res/", nullptr},
      {"res", "res/", nullptr},
      {"", "./", nullptr},
  };
  const std::string path = testing::TempDir() + "input_sketch.conf";
  for (const Case& c : cases) {
    std::ofstream(path) << c.text;
    set_current_sketch("stale");
    read_input_sketch_conf(path.c_str());
    EXPECT_EQ(output_root, c.root) << c.text;
    if (c.sketch) {
      ASSERT_NE(current_sketch_cstr, nullptr) << c.text;
      EXPECT_STREQ(current_sketch_cstr, c.sketch);
    } else {
      EXPECT_EQ(current_sketch_cstr, nullptr) << c.text;
    }
  }
  read_input_sketch_conf((testing::TempDir() + "missing/none.conf").c_str());
  EXPECT_EQ(output_root, "./");
}

// The stem is the file's name up to its last dot, its bytes as they are: a name that is
// not UTF-8 gives the folder and the files the same bytes.
TEST(ImageStem, NameUpToItsLastDotWithItsBytes) {
  const struct {
    const char* path;
    const char* stem;
  } cases[] = {{"in/cat.png", "cat"},     {"cat.png", "cat"}, {"/a/b.c/page.tar.png", "page.tar"},
               {"in/noext", "noext"},     {"in/.png", ""},    {"...png", ".."},
               {"in/\xff\xfe\xc0\xaf.png", "\xff\xfe\xc0\xaf"}};
  for (const auto& c : cases) EXPECT_EQ(image_stem_of(c.path), c.stem) << c.path;
}

// A stem names a folder below the output root and the pictures in it: one that no file
// name can be is refused with the limit, as path separators and NUL bytes are.
TEST(ImageStem, RefusalsNameTheRule) {
  output_root = "./";
  const std::size_t ending = std::string(network_picture_ending).size() + temporary_name_room;
  const std::size_t longest = 255 - ending;  // the test's working folder takes 255 bytes
  const struct {
    std::string stem;
    std::string said;
  } cases[] = {
      {"cat", ""},
      {"\xff\xfe\xc0\xaf", ""},
      {"line\nfeed", ""},
      {std::string(longest, 'a'), ""},
      {std::string(longest + 1, 'a'), " is " + std::to_string(longest + 1) + " bytes long, more than the " +
                                          std::to_string(longest) + " that leave room for the endings of its "
                                          "pictures' names and their temporary files' in the 255 bytes a file "
                                          "name may have"},
      {std::string(5000, 'a'), " is 5000 bytes long"},
      {"", " is empty"},
      {"..", " is not a file name"},
      {"a/b", " holds a path separator"},
      {std::string("a\0b", 3), " holds a NUL byte"},
  };
  for (const auto& c : cases) {
    const std::string why = image_stem_refusal(c.stem);
    if (c.said.empty())
      EXPECT_EQ(why, "") << c.stem;
    else
      EXPECT_EQ(why.rfind(c.said, 0), 0u) << why;
  }
}

}  // namespace
