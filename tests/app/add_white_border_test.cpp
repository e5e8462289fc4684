#include "app/add_white_border.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/special_files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Other builds' test runs may share the temporary folder.
std::string temp_file(const std::string& name) {
  return testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

// The tool run on `in` and `out`, and what it said on standard error.
int run_tool(std::string in, std::string out, std::string& said) {
  std::string tool = "tool";
  char* argv[] = {tool.data(), in.data(), out.data()};
  testing::internal::CaptureStderr();
  const int status = add_white_border(3, argv);
  said = testing::internal::GetCapturedStderr();
  return status;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AddWhiteBorder, PaintsTheOuterFrameOnly) {
  const std::string in = temp_file("border_in.png");
  const std::string out = temp_file("border_out.png");
  cv::imwrite(in, cv::Mat(5, 4, CV_8UC3, cv::Scalar(10, 20, 30)));
  std::string a0 = "tool", a1 = in, a2 = out;
  char* argv[] = {a0.data(), a1.data(), a2.data()};
  ASSERT_EQ(add_white_border(3, argv), 0);

  const cv::Mat m = cv::imread(out, cv::IMREAD_COLOR);
  ASSERT_EQ(m.size(), cv::Size(4, 5));
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.cols; ++c) {
      const bool frame = r == 0 || r == m.rows - 1 || c == 0 || c == m.cols - 1;
      EXPECT_EQ(m.at<cv::Vec3b>(r, c), frame ? cv::Vec3b(255, 255, 255) : cv::Vec3b(10, 20, 30))
          << r << "," << c;
    }
  }
}

TEST(AddWhiteBorder, RefusesOtherArgumentCountsAndUnreadableImages) {
  const std::string out = temp_file("border_never.png");
  std::remove(out.c_str());
  std::string a0 = "tool", a1 = temp_file("no_such_image.png"), a2 = out;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a2.data()};
  EXPECT_EQ(add_white_border(1, argv), 1);
  EXPECT_EQ(add_white_border(2, argv), 1);
  EXPECT_EQ(add_white_border(4, argv), 1);
  EXPECT_EQ(add_white_border(3, argv), 1);  // missing input
  EXPECT_FALSE(cv::imread(out).data);
}

// The input is read as the sketches are: what is no regular file is refused with its
// reason before anything is read (a FIFO used to wait for a writer for ever), and nothing
// is written. A write that fails leaves the file that was there whole, and says why (a
// FIFO at the output used to wait for a reader).
TEST(AddWhiteBorder, NamesTheReasonAndLeavesNoPartialFile) {
  const fixtures::temp_working_folder here("add_white_border");
  const fixtures::special_files special("special");
  const fixtures::hang_guard guard;
  ASSERT_TRUE(cv::imwrite("in.png", cv::Mat(6, 6, CV_8UC3, cv::Scalar(10, 20, 30))));
  std::string said;

  struct input_case {
    std::string what, path, reason;
  };
  std::vector<input_case> inputs = {{"a missing file", "missing.png", "no such file"},
                                    {"a folder", "special", "it is a folder, not an image file"},
                                    {"an empty file", "empty.png", "the file is empty"},
                                    {"no image", "notes.png", "not an image that can be decoded"}};
  std::ofstream("empty.png").close();
  std::ofstream("notes.png") << "not a picture";
  for (const fixtures::special_file& f : special.all())
    inputs.push_back({f.what, f.path.string(), f.refusal("an image file")});
  for (const input_case& c : inputs) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_tool(c.path, "out.png", said), 1);
    EXPECT_EQ(said, c.path + ": cannot read the image: " + c.reason + "\n");
    EXPECT_FALSE(fs::exists("out.png"));
  }

  ASSERT_EQ(::mkfifo("pipe.png", 0644), 0);
  fs::create_directory("folder.png");
  std::ofstream("old.xyz") << "old contents";
  const struct {
    std::string what, path, reason;
  } outputs[] = {
      {"a FIFO", "pipe.png", "Is a FIFO (named pipe), not a regular file"},
      {"a folder", "folder.png", "Is a directory"},
      {"a missing folder", "none/out.png", "No such file or directory"},
      {"an unknown format", "old.xyz", "no image format is known by the extension of its name"},
  };
  for (const auto& c : outputs) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_tool("in.png", c.path, said), 1);
    EXPECT_EQ(said, c.path + ": cannot write the image: " + c.reason + "\n");
  }
  EXPECT_TRUE(fs::is_fifo("pipe.png"));
  EXPECT_TRUE(fs::is_empty("folder.png"));
  EXPECT_FALSE(fs::exists("none"));
  EXPECT_EQ(contents("old.xyz"), "old contents");
  // Nothing but what the test made: no temporary file is left behind.
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"empty.png", "folder.png", "in.png", "notes.png", "old.xyz", "pipe.png",
                                            "special"}));
}

}  // namespace
