/*
 * Checks read_region_params and region_params_refusal. Four values are read in order: least depth,
 * least size, neck ratio and neck margin. Any value that is missing, unreadable or outside its
 * range keeps its default, and each refusal gives one line on standard error and, when asked, in a
 * refusal string. The last test loads drawn sheets through load_sketch and checks that the shipped
 * defaults separate their regions.
 */
#include "pipeline/region_params.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "pipeline/load_sketch.h"
#include "support/sketch_fixtures.h"

namespace {

// The shipped file must hold exactly the default-constructed values, so a change to either has to
// be matched in the other.
TEST(RegionParams, ShippedFileMissingAndShortFiles) {
  const region_params defaults;
  const region_params shipped = read_region_params();
  EXPECT_EQ(shipped.least_depth, defaults.least_depth);
  EXPECT_EQ(shipped.least_size, defaults.least_size);
  EXPECT_EQ(shipped.neck_ratio, defaults.neck_ratio);
  EXPECT_EQ(shipped.neck_margin, defaults.neck_margin);

  // A missing file gives defaults rather than a failure; only two of the fields are checked for
  // it.
  const region_params missing = read_region_params(fixtures::temp_path("no_region.conf").c_str());
  EXPECT_EQ(missing.least_size, defaults.least_size);
  EXPECT_EQ(missing.neck_margin, defaults.neck_margin);

  struct file_case {
    const char* text;
    region_params expected;
  };
  // As with the other readers, reading stops at the first unreadable token: after "oops", the
  // values 0.25 and 2 are not taken.
  const std::vector<file_case> cases = {
      {"7 80 0.25 2\n", {7, 80, 0.25f, 2}},
      {"7 80", {7, 80, defaults.neck_ratio, defaults.neck_margin}},
      {"7 oops 0.25 2", {7, defaults.least_size, defaults.neck_ratio, defaults.neck_margin}},
      {"", defaults},
  };
  for (const file_case& c : cases) {
    const std::string path = fixtures::temp_path("region.conf");
    std::ofstream(path) << c.text;
    const region_params p = read_region_params(path.c_str());
    EXPECT_EQ(p.least_depth, c.expected.least_depth) << c.text;
    EXPECT_EQ(p.least_size, c.expected.least_size) << c.text;
    EXPECT_EQ(p.neck_ratio, c.expected.neck_ratio) << c.text;
    EXPECT_EQ(p.neck_margin, c.expected.neck_margin) << c.text;
  }
}

// A number outside its range keeps that value's default only, with one line naming the
// file, the value and its range; the values at the edges of the ranges are taken.
TEST(RegionParams, ValuesOutsideTheirRangesKeepTheirDefaultsAndAreNamed) {
  const region_params defaults;
  struct file_case {
    const char* text;
    region_params expected;
    const char* said;  // the line on standard error, "" for none
  };
  const std::string path = fixtures::temp_path("region.conf");
  // The ranges are: least depth and neck margin whole numbers from 0 to 16484, least size from 0
  // to 271722256, and neck ratio from 0 to 1, edges included; the first two rows take both edges
  // of every range. For neck margin, the int minimum and a large positive value are both refused.
  const std::vector<file_case> cases = {
      {"0 0 0 0", {0, 0, 0.0f, 0}, ""},
      {"16484 271722256 1 16484", {16484, 271722256, 1.0f, 16484}, ""},
      {"-3 80 0.25 2", {defaults.least_depth, 80, 0.25f, 2},
       ": least depth -3 is not a whole number from 0 to 16484; it keeps its default 3\n"},
      {"16485 80 0.25 2", {defaults.least_depth, 80, 0.25f, 2},
       ": least depth 16485 is not a whole number from 0 to 16484; it keeps its default 3\n"},
      {"7 -40 0.25 2", {7, defaults.least_size, 0.25f, 2},
       ": least size -40 is not a whole number from 0 to 271722256; it keeps its default 40\n"},
      {"7 80 1.5 2", {7, 80, defaults.neck_ratio, 2},
       ": neck ratio 1.5 is not a number from 0 to 1; it keeps its default 0.5\n"},
      {"7 80 -0.25 2", {7, 80, defaults.neck_ratio, 2},
       ": neck ratio -0.25 is not a number from 0 to 1; it keeps its default 0.5\n"},
      {"7 80 0.25 -2147483648", {7, 80, 0.25f, defaults.neck_margin},
       ": neck margin -2147483648 is not a whole number from 0 to 16484; it keeps its default 3\n"},
      {"7 80 0.25 1073741827", {7, 80, 0.25f, defaults.neck_margin},
       ": neck margin 1073741827 is not a whole number from 0 to 16484; it keeps its default 3\n"},
  };
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path) << c.text;
    std::string refusals;
    testing::internal::CaptureStderr();
    // The refusal string gets the same line, path included, but without its final newline, which
    // is why one is added before comparing at 779.
    const region_params p = read_region_params(path.c_str(), &refusals);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.least_depth, c.expected.least_depth);
    EXPECT_EQ(p.least_size, c.expected.least_size);
    EXPECT_EQ(p.neck_ratio, c.expected.neck_ratio);
    EXPECT_EQ(p.neck_margin, c.expected.neck_margin);
    // c.said starts at ": " and holds no path, so the path is put in front of it here. An empty
    // said stands for no output at all.
    const std::string line = *c.said ? path + c.said : "";
    EXPECT_EQ(err, line);
    EXPECT_EQ(refusals + (refusals.empty() ? "" : "\n"), line);
    // The worker block of a .graph file takes the same rule.
    region_params stored = defaults;
    // The text is parsed by stream extraction into a struct that starts from the defaults. Only
    // whether a refusal exists is compared with the file reader, not its wording.
    std::istringstream(c.text) >> stored.least_depth >> stored.least_size >> stored.neck_ratio >> stored.neck_margin;
    EXPECT_EQ(region_params_refusal(stored).empty(), line.empty()) << region_params_refusal(stored);
  }
}

// The shipped defaults on drawn sheets saved as files: four circles, one with a 4-pixel gap
// in its stroke, at several stroke widths, antialiased, as PNG and as JPEG.
TEST(RegionParams, ShippedDefaultsFindTheRegionsOfDrawnSheets) {
  // The shipped file is read once, with no argument, and used for all eight sheets.
  const region_params p = read_region_params();
  for (int width : {1, 2, 3, 5})
    for (const char* ext : {".png", ".jpg"}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ext);
      cv::Mat s = fixtures::blank_sketch(240, 240);
      cv::circle(s, cv::Point(60, 60), 40, cv::Scalar(0), width, cv::LINE_AA);
      cv::circle(s, cv::Point(180, 60), 25, cv::Scalar(0), width, cv::LINE_AA);
      cv::circle(s, cv::Point(60, 180), 15, cv::Scalar(0), width, cv::LINE_AA);
      // The gap is an arc of 4 + width pixels on radius 35, turned into degrees. For example,
      // width 3 gives 7/35 = 0.2 rad, about 11.5 degrees.
      const double gap = (4.0 + width) / 35.0 * 180.0 / CV_PI;  // degrees
      cv::ellipse(s, cv::Point(180, 180), cv::Size(35, 35), 0, gap, 360, cv::Scalar(0), width, cv::LINE_AA);
      const std::string path = fixtures::temp_path(std::string("sheet") + ext);
      // Only the JPEG writer uses the quality setting; the PNG write ignores it.
      ASSERT_TRUE(cv::imwrite(path, s, {cv::IMWRITE_JPEG_QUALITY, 80}));
      cv::Mat input;
      // Anything the load prints to standard output is captured and thrown away.
      testing::internal::CaptureStdout();
      ASSERT_TRUE(load_sketch(path.c_str(), &input));
      testing::internal::GetCapturedStdout();
      fixtures::extraction e = fixtures::run_region_steps(input, p, 3);
      ASSERT_EQ(e.layers.size(), 1u);
      const layer& l = e.layers.front();
      int kept = 0;
      // Index 0 is skipped. A count of 5 needs the inside of the gapped circle to stay apart from
      // the outside.
      for (std::size_t i = 1; i < l.v_discarded.size(); ++i) kept += l.v_discarded[i] == 0;
      EXPECT_EQ(kept, 5);  // the outside and one region per circle
    }
}

}  // namespace
