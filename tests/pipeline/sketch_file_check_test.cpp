#include "pipeline/sketch_file_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/sketch_fixtures.h"

namespace {

using bytes_t = std::vector<unsigned char>;

const char* const jpeg_without_end = "the JPEG file is cut short (it ends before its end-of-image marker), so part "
                                     "of the picture is missing";
const char* const jpeg_data_ends = "the JPEG file is cut short (its image data ends before the picture does), so "
                                   "part of the picture is missing";
const char* const png_without_end = "the PNG file is cut short (it ends before its end chunk), so part of the "
                                    "picture is missing";

// A colour JPEG whose components each have a sequential scan of their own, which
// OpenCV's writer never makes: libjpeg with a scan script.
bytes_t one_scan_per_component_jpeg(const cv::Mat& bgr) {
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = rgb.cols;
  cinfo.image_height = rgb.rows;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_scan_info scans[3];
  for (int c = 0; c < 3; ++c) scans[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
  cinfo.scan_info = scans;
  cinfo.num_scans = 3;
  jpeg_start_compress(&cinfo, TRUE);
  for (int r = 0; r < rgb.rows; ++r) {
    JSAMPROW row = rgb.ptr<uchar>(r);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  bytes_t bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// Where the image data of a JPEG's scans lies: from the end of each start-of-scan header
// to the next marker that is not a restart.
std::vector<std::pair<std::size_t, std::size_t>> scan_data(const bytes_t& b) {
  std::vector<std::pair<std::size_t, std::size_t>> scans;
  for (std::size_t at = 2; b[at + 1] != 0xD9;) {
    const std::size_t segment_end = at + 2 + ((b[at + 2] << 8) | b[at + 3]);
    if (b[at + 1] != 0xDA) {
      at = segment_end;
      continue;
    }
    at = segment_end;
    while (!(b[at] == 0xFF && b[at + 1] != 0x00 && !(b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7))) ++at;
    scans.emplace_back(segment_end, at);
  }
  return scans;
}

bytes_t encoded_jpeg(const cv::Mat& image, const std::vector<int>& params = {}) {
  bytes_t bytes;
  EXPECT_TRUE(cv::imencode(".jpg", image, bytes, params));
  return bytes;
}

// The decoder fills image data that ends early with grey, warning only: with the end
// marker in place (put back after the cut) the file is missing part of its picture all
// the same, wherever in the data the cut falls, in every form an encoder writes: one
// scan or several (progressive, or one per component), with restarts, grey or colour. A
// progressive file cut between its scans decodes without a word: its missing scans are
// missed too, and so is a cut inside a table or scan header between two scans, whose
// stated length runs over the end marker. Without the end marker the older reason stands.
TEST(SketchFileCheck, JpegWhoseImageDataEndsEarlyIsMissedAtEveryCut) {
  cv::Mat sketch(24, 40, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::circle(sketch, {20, 12}, 9, cv::Scalar(0, 0, 0), 2);
  cv::line(sketch, {0, 0}, {39, 23}, cv::Scalar(30, 60, 200), 2);
  cv::Mat grey;
  cv::cvtColor(sketch, grey, cv::COLOR_BGR2GRAY);
  const struct {
    const char* name;
    bytes_t whole;
  } forms[] = {
      {"baseline", encoded_jpeg(sketch)},
      {"grey", encoded_jpeg(grey)},
      {"restarts", encoded_jpeg(sketch, {cv::IMWRITE_JPEG_RST_INTERVAL, 1})},
      {"progressive", encoded_jpeg(sketch, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"progressive grey", encoded_jpeg(grey, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"one scan per component", one_scan_per_component_jpeg(sketch)},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    const bytes_t& whole = f.whole;
    EXPECT_EQ(missing_picture_reason(whole), "");
    EXPECT_FALSE(cv::imdecode(whole, cv::IMREAD_COLOR).empty());
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole.back(), 0xD9);
    const auto scans = scan_data(whole);
    int wrong = 0;
    // Every cut from the first scan's data on, in the data or in a header between scans.
    for (std::size_t keep = scans.front().first; keep < scans.back().second && wrong < 5; ++keep) {
      bytes_t cut(whole.begin(), whole.begin() + keep);
      for (const bool marker : {false, true}) {
        if (marker) cut.insert(cut.end(), {0xFF, 0xD9});
        const std::string why = missing_picture_reason(cut);
        if (why != (marker ? jpeg_data_ends : jpeg_without_end)) {
          ++wrong;
          ADD_FAILURE() << "cut at " << keep << " of " << whole.size() << (marker ? " with" : " without")
                        << " the end marker: " << (why.empty() ? "whole" : why);
        }
      }
    }
  }
}

// A PNG that ends before its end chunk, wherever the cut falls after the signature;
// bytes after the end chunk are allowed, and a file that is no chunk structure at all is
// for the decoder to refuse.
TEST(SketchFileCheck, PngCutShortAtEveryCut) {
  bytes_t whole;
  ASSERT_TRUE(cv::imencode(".png", fixtures::closed_ring(), whole));
  EXPECT_EQ(missing_picture_reason(whole), "");
  for (std::size_t keep = 8; keep < whole.size(); ++keep)
    ASSERT_EQ(missing_picture_reason(bytes_t(whole.begin(), whole.begin() + keep)), png_without_end)
        << "cut at " << keep << " of " << whole.size();
  bytes_t trailing = whole;
  trailing.insert(trailing.end(), {0, 1, 2});
  EXPECT_EQ(missing_picture_reason(trailing), "");
  bytes_t garbage(whole.begin(), whole.begin() + 8);
  for (const char c : std::string("these are not chunks at all")) garbage.push_back(c);
  EXPECT_EQ(missing_picture_reason(garbage), "");
}
}  // namespace
