#include "pipeline/load_sketch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/sketch_fixtures.h"
#include "support/special_files.h"

namespace {

// All that is said on standard error while load_sketch runs: its own line, and nothing
// of the decoders' (libpng's "libpng error: ..." would repeat it). With `why` the file is
// loaded once more asking for the reason, which is then given and not said: the caller
// says it in its own words.
std::string capture_load(const std::string& path, cv::Mat& out, bool& ok, std::string* why = nullptr) {
  testing::internal::CaptureStderr();
  ok = load_sketch(path.c_str(), &out);
  const std::string said = testing::internal::GetCapturedStderr();
  if (why != nullptr) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_sketch(path.c_str(), &out, why), ok) << path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
  }
  return said;
}

std::string write_bytes(const char* name, const std::vector<uchar>& bytes) {
  const std::string path = fixtures::temp_path(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

TEST(LoadSketch, DoublesAndScalesGreyBytes) {
  cv::Mat s(2, 3, CV_8UC1);
  s.at<uchar>(0, 0) = 0;
  s.at<uchar>(0, 1) = 238;
  s.at<uchar>(0, 2) = 239;
  s.at<uchar>(1, 0) = 255;
  s.at<uchar>(1, 1) = 100;
  s.at<uchar>(1, 2) = 7;
  const std::string path = fixtures::temp_path("grey.png");
  ASSERT_TRUE(cv::imwrite(path, s));
  cv::Mat out;
  bool ok;
  EXPECT_EQ(capture_load(path, out, ok), "");
  ASSERT_TRUE(ok);
  ASSERT_EQ(out.type(), CV_32FC1);
  ASSERT_EQ(out.rows, 4);
  ASSERT_EQ(out.cols, 6);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(out.at<float>(r, c), s.at<uchar>(r / 2, c / 2) * 0.003921569f) << r << " " << c;
  // The ink threshold falls between 238 and 239.
  EXPECT_LE(out.at<float>(0, 2), 0.9372549f);
  EXPECT_GT(out.at<float>(0, 4), 0.9372549f);
}

// Every kind of file a user may hand in loads to the same grey for a plain colour.
TEST(LoadSketch, GreyColourDepthAndAlphaVariants) {
  struct variant {
    const char* name;
    cv::Mat image;
    int expected_grey;  // tolerance 1 for lossy and scaled formats
  };
  const cv::Vec3b bgr(40, 120, 200);
  // Red-to-grey weights on blue, green, red: 0.299 B + 0.587 G + 0.114 R.
  const int colour_grey = int(0.299 * 40 + 0.587 * 120 + 0.114 * 200 + 0.5);
  cv::Mat transparent(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 0));  // black but fully transparent
  transparent.at<cv::Vec4b>(1, 1) = cv::Vec4b(0, 0, 0, 255);      // one opaque black pixel
  cv::Mat half(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 128));           // black at half cover
  const std::vector<variant> variants = {
      {"grey8.png", cv::Mat(4, 4, CV_8UC1, cv::Scalar(90)), 90},
      {"grey16.png", cv::Mat(4, 4, CV_16UC1, cv::Scalar(90 * 257)), 90},
      {"colour8.png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(bgr)), colour_grey},
      {"colour16.png", cv::Mat(4, 4, CV_16UC3, cv::Scalar(40 * 257, 120 * 257, 200 * 257)), colour_grey},
      {"grey.jpg", cv::Mat(8, 8, CV_8UC1, cv::Scalar(90)), 90},
      {"colour.jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar(bgr)), colour_grey},
      {"transparent.png", transparent, 255},
      {"half.png", half, 127},
  };
  for (const variant& v : variants) {
    const std::string path = fixtures::temp_path(v.name);
    ASSERT_TRUE(cv::imwrite(path, v.image)) << v.name;
    cv::Mat out;
    bool ok;
    capture_load(path, out, ok);
    ASSERT_TRUE(ok) << v.name;
    ASSERT_EQ(out.rows, 2 * v.image.rows) << v.name;
    EXPECT_NEAR(out.at<float>(0, 0) * 255.0f, v.expected_grey, 1.01) << v.name;
  }
  // The opaque pixel stays ink, its transparent surroundings are paper.
  cv::Mat out;
  bool ok;
  capture_load(fixtures::temp_path("transparent.png"), out, ok);
  EXPECT_EQ(out.at<float>(2, 2), 0.0f);
  EXPECT_EQ(out.at<float>(3, 3), 0.0f);
  EXPECT_EQ(out.at<float>(5, 5), 255 * 0.003921569f);
}

TEST(LoadSketch, OnePixelSketch) {
  const std::string path = fixtures::temp_path("one.png");
  ASSERT_TRUE(cv::imwrite(path, cv::Mat(1, 1, CV_8UC1, cv::Scalar(0))));
  cv::Mat out;
  bool ok;
  capture_load(path, out, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(out.size(), cv::Size(2, 2));
  EXPECT_EQ(cv::countNonZero(out), 0);
}

// Bad input: one line on standard error naming the file, a false result, an empty image.
TEST(LoadSketch, RefusesBadFilesWithOneMessage) {
  const std::string empty = fixtures::temp_path("empty.png");
  std::ofstream(empty).close();
  const std::string text = fixtures::temp_path("notes.png");
  std::ofstream(text) << "these are not pixels\n";
  const std::string truncated = fixtures::temp_path("truncated.png");
  {
    std::vector<uchar> png;
    cv::imencode(".png", cv::Mat(20, 20, CV_8UC1, cv::Scalar(3)), png);
    std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), 30);
  }
  const std::string wide = fixtures::temp_path("wide.png");
  ASSERT_TRUE(cv::imwrite(wide, cv::Mat(1, max_sketch_side + 1, CV_8UC1, cv::Scalar(255))));
  const std::string big = fixtures::temp_path("big.jpg");
  ASSERT_TRUE(cv::imwrite(big, cv::Mat(3100, 4100, CV_8UC1, cv::Scalar(255))));

  // Headers that claim 20000 x 20000 pixels over a few bytes of data: refused on the
  // header's word, before any decoder allocates the image.
  auto patched = [](const char* name, const char* ext) {
    std::vector<uchar> bytes;
    cv::imencode(ext, cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)), bytes);
    const auto put16 = [&](std::size_t at, int v) {
      bytes[at] = uchar(v >> 8);
      bytes[at + 1] = uchar(v & 255);
    };
    if (std::string(ext) == ".png") {
      put16(18, 20000);  // IHDR width, low half of the big-endian 32-bit field
      put16(22, 20000);  // height
    } else {
      for (std::size_t i = 2; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // baseline frame header
          put16(i + 5, 20000);
          put16(i + 7, 20000);
          break;
        }
    }
    const std::string path = fixtures::temp_path(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  };

  struct bad {
    std::string path;
    const char* why;
  };
  const std::vector<bad> cases = {
      {fixtures::temp_path("missing.png"), "no such file"},
      {fixtures::temp_path(""), "folder"},
      {empty, "empty"},
      {text, "not an image"},
      {truncated, "the PNG file is cut short (it ends before its end chunk), so part of the picture is missing"},
      {wide, "8193 x 1 pixels"},
      {big, "4100 x 3100 pixels, more than the 8192 pixels a side or 12582912 pixels that are read; "
            "scale or crop it to at most 8192 pixels a side and 12582912 pixels"},
      {patched("huge.png", ".png"), "20000 x 20000 pixels"},
      {patched("huge.jpg", ".jpg"), "20000 x 20000 pixels"},
  };
  for (const bad& b : cases) {
    cv::Mat out(3, 3, CV_32FC1);
    bool ok = true;
    std::string why = "stale";
    const std::string said = capture_load(b.path, out, ok, &why);
    EXPECT_FALSE(ok) << b.path;
    EXPECT_TRUE(out.empty()) << b.path;
    EXPECT_NE(said.find("\"" + b.path + "\""), std::string::npos) << said;
    EXPECT_NE(said.find(b.why), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The caller gets the reason the line gives, for its own message.
    EXPECT_NE(why.find(b.why), std::string::npos) << why;
    EXPECT_EQ(said, "cannot load sketch \"" + b.path + "\": " + why + "\n");
  }
  // What a sketch list or a drawing file may name besides: refused at once, with its kind.
  const fixtures::special_files special(fixtures::temp_path("special"));
  const fixtures::hang_guard guard;
  for (const fixtures::special_file& f : special.all()) {
    cv::Mat out(3, 3, CV_32FC1);
    bool ok = true;
    std::string why;
    const std::string said = capture_load(f.path, out, ok, &why);
    EXPECT_FALSE(ok) << f.what;
    EXPECT_TRUE(out.empty()) << f.what;
    EXPECT_EQ(why, f.refusal("an image file")) << f.what;
    EXPECT_EQ(said, "cannot load sketch \"" + f.path.string() + "\": " + why + "\n");
  }
  cv::Mat out;
  std::string why;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_sketch(nullptr, &out, &why));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(why, "no file name given");
  // A sketch that loads leaves no reason behind.
  const std::string fine = fixtures::temp_path("fine.png");
  ASSERT_TRUE(cv::imwrite(fine, cv::Mat(2, 2, CV_8UC1, cv::Scalar(0))));
  EXPECT_TRUE(load_sketch(fine.c_str(), &out, &why));
  EXPECT_EQ(why, "");
}

const char* const jpeg_without_end = "the JPEG file is cut short (it ends before its end-of-image marker), so "
                                     "part of the picture is missing";
const char* const jpeg_data_ends = "the JPEG file is cut short (its image data ends before the picture does), so "
                                   "part of the picture is missing";

// Where each marker of a JPEG lies (the end marker last), the image data of its scans
// stepped over.
std::vector<std::pair<std::size_t, uchar>> jpeg_markers(const std::vector<uchar>& b) {
  std::vector<std::pair<std::size_t, uchar>> marks;
  for (std::size_t at = 2;;) {
    marks.emplace_back(at, b[at + 1]);
    if (b[at + 1] == 0xD9) return marks;
    const bool scan = b[at + 1] == 0xDA;
    at += 2 + ((b[at + 2] << 8) | b[at + 3]);
    while (scan && !(b[at] == 0xFF && b[at + 1] != 0x00 && !(b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7))) ++at;
  }
}

// A JPEG cut short decodes without error, the missing part grey: it is refused with the
// reason wherever the cut falls, and a whole one is read in every form an encoder
// writes, also with bytes after its end.
TEST(LoadSketch, JpegCutShortIsRefusedAndWholeOnesAreRead) {
  cv::Mat sketch(120, 160, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::circle(sketch, {80, 60}, 40, cv::Scalar(0, 0, 0), 3);
  cv::line(sketch, {0, 0}, {159, 119}, cv::Scalar(30, 60, 90), 2);
  auto encoded = [&](const std::vector<int>& params, bool grey = false) {
    std::vector<uchar> bytes;
    cv::Mat img = sketch;
    if (grey) cv::cvtColor(sketch, img, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(cv::imencode(".jpg", img, bytes, params));
    return bytes;
  };
  struct form {
    const char* name;
    std::vector<uchar> bytes;
  };
  std::vector<form> whole = {
      {"baseline.jpg", encoded({})},
      {"grey.jpg", encoded({}, true)},
      {"progressive.jpg", encoded({cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"restarts.jpg", encoded({cv::IMWRITE_JPEG_RST_INTERVAL, 2})},
      {"optimised.jpg", encoded({cv::IMWRITE_JPEG_OPTIMIZE, 1, cv::IMWRITE_JPEG_QUALITY, 100})},
  };
  // An EXIF block holding a thumbnail, whose own end marker comes before the image's.
  std::vector<uchar> exif = whole[0].bytes;
  const std::vector<uchar> app1 = {0xFF, 0xE1, 0x00, 0x0C, 'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 0xFF, 0xD9};
  exif.insert(exif.begin() + 2, app1.begin(), app1.end());
  whole.push_back({"exif.jpg", exif});
  std::vector<uchar> trailing = whole[0].bytes;
  for (uchar b : {0x00, 0xFF, 0xD8, 0x12, 0x0A}) trailing.push_back(b);
  whole.push_back({"trailing.jpg", trailing});

  for (const form& f : whole) {
    SCOPED_TRACE(f.name);
    cv::Mat out;
    bool ok = false;
    const std::string said = capture_load(write_bytes(f.name, f.bytes), out, ok);
    EXPECT_TRUE(ok) << said;
    EXPECT_EQ(said, "");
    EXPECT_EQ(out.size(), cv::Size(320, 240));
    // Cut at a quarter, at half, and just before the end marker (the decoder draws all
    // but the last rows then): refused.
    const std::size_t n = f.bytes.size() - (f.name == std::string("trailing.jpg") ? 5 : 0);
    for (const std::size_t keep : {n / 4, n / 2, n - 2}) {
      const std::vector<uchar> cut(f.bytes.begin(), f.bytes.begin() + keep);
      const std::string path = write_bytes("cut.jpg", cut);
      std::string why;
      const std::string line = capture_load(path, out, ok, &why);
      EXPECT_FALSE(ok) << keep << " of " << n;
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(why, jpeg_without_end);
      EXPECT_EQ(line, "cannot load sketch \"" + path + "\": " + why + "\n");
    }
  }

  // A progressive file cut inside a later scan, or inside a Huffman table or a scan
  // header between two scans, with its end marker put back ends with that marker: what
  // it lacks is image data, though the cut segment's stated length runs over the marker.
  // A file cut just after its EXIF thumbnail's end marker still lacks its own.
  const std::vector<uchar>& progressive = whole[2].bytes;
  const auto marks = jpeg_markers(progressive);
  std::vector<std::size_t> scans;  // indices in marks of the start-of-scan markers
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i].second == 0xDA) scans.push_back(i);
  ASSERT_GE(scans.size(), 3u);
  auto data_of = [&](std::size_t i) {  // the image data of the scan whose header is marks[i]
    const std::size_t at = marks[i].first;
    return std::make_pair(at + 2 + ((progressive[at + 2] << 8) | progressive[at + 3]), marks[i + 1].first);
  };
  const std::size_t later_table = marks[scans[0] + 1].first;
  ASSERT_EQ(progressive[later_table + 1], 0xC4);
  const std::size_t later_scan = scans[1], last_scan = scans.back();
  const auto [second_from, second_to] = data_of(later_scan);
  const auto [last_from, last_to] = data_of(last_scan);
  const std::vector<uchar> marker = {0xFF, 0xD9};
  const struct {
    const char* where;
    const std::vector<uchar>& from;
    std::size_t keep;
    std::vector<uchar> appended;
    const char* why;
  } cuts[] = {
      {"in the second scan's data", progressive, (second_from + second_to) / 2, marker, jpeg_data_ends},
      {"in the last scan's data", progressive, (last_from + last_to) / 2, marker, jpeg_data_ends},
      {"at the last scan's last byte", progressive, last_to - 1, marker, jpeg_data_ends},
      {"just after a table's marker", progressive, later_table + 2, marker, jpeg_data_ends},
      {"in a table's length", progressive, later_table + 3, marker, jpeg_data_ends},
      {"in a table", progressive, later_table + 12, marker, jpeg_data_ends},
      {"in a later scan's header", progressive, marks[later_scan].first + 6, marker, jpeg_data_ends},
      {"just after the EXIF thumbnail", exif, 2 + app1.size(), {}, jpeg_without_end},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.where);
    std::vector<uchar> cut(c.from.begin(), c.from.begin() + c.keep);
    cut.insert(cut.end(), c.appended.begin(), c.appended.end());
    const std::string path = write_bytes("cut.jpg", cut);
    cv::Mat out;
    bool ok = true;
    std::string why;
    const std::string line = capture_load(path, out, ok, &why);
    EXPECT_FALSE(ok) << c.keep << " of " << c.from.size();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(line, "cannot load sketch \"" + path + "\": " + why + "\n");
  }
}

// A phone photo of a sketch, 12 megapixels, is read whole: the limit sits above it.
TEST(LoadSketch, TwelveMegapixelPhotoIsRead) {
  for (const cv::Size size : {cv::Size(4000, 3000), cv::Size(3024, 4032), cv::Size(4096, 3072)}) {
    const std::string path = fixtures::temp_path("photo.jpg");
    cv::Mat photo(size, CV_8UC1, cv::Scalar(235));
    cv::line(photo, {100, 100}, {size.width - 100, size.height - 100}, cv::Scalar(40), 5);
    ASSERT_TRUE(cv::imwrite(path, photo));
    cv::Mat out;
    ASSERT_TRUE(load_sketch(path.c_str(), &out)) << size;
    EXPECT_EQ(out.size(), cv::Size(2 * size.width, 2 * size.height));
  }
}

// Where the image data of a JPEG's first scan begins: after its start-of-scan header.
std::size_t first_scan_data(const std::vector<uchar>& b) {
  std::size_t at = 2;
  while (!(b[at] == 0xFF && b[at + 1] == 0xDA)) at += 2 + ((b[at + 2] << 8) | b[at + 3]);
  return at + 2 + ((b[at + 2] << 8) | b[at + 3]);
}

// A header that claims a 4000 x 3000 page over the first 5 kB of its image data, end
// marker in place: refused at the cut, not decoded to a page of grey.
TEST(LoadSketch, JpegPageWithFewKilobytesOfDataIsRefusedFast) {
  cv::Mat page(3000, 4000, CV_8UC1, cv::Scalar(250));
  for (int i = 0; i < 40; ++i) cv::line(page, {100 * i, 0}, {4000 - 100 * i, 3000}, cv::Scalar(20), 4);
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(".jpg", page, bytes, {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0}));
    std::vector<uchar> cut(bytes.begin(), bytes.begin() + first_scan_data(bytes) + 5000);
    cut.insert(cut.end(), {0xFF, 0xD9});
    const std::string path = write_bytes("page.jpg", cut);
    cv::Mat out;
    bool ok = true;
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string said = capture_load(path, out, ok, &why);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(why, jpeg_data_ends);
    EXPECT_EQ(said, "cannot load sketch \"" + path + "\": " + why + "\n");
    // Decoding the page took 0.2 s and 100 MB; the check stops at the cut. Loose, for
    // the sanitizer build.
    EXPECT_LT(seconds, 0.5);
  }
}

// A PNG whose chunks are whole but hold too little data for the size its header gives
// is not cut short: it says what it lacks. (Cut ones: RefusesBadFilesWithOneMessage, and
// every cut in sketch_file_check_test.)
// Only the loader's line is said: libpng's own "libpng error: Not enough image data" is not.
TEST(LoadSketch, PngShortOfImageDataSaysSo) {
  cv::Mat out;
  bool ok = false;
  // Chunks whole, data for 80 x 80 under a header that claims 80 x 400.
  std::string why;
  const std::string path = write_bytes("tall.png", fixtures::png_short_of_data(fixtures::closed_ring(), 400));
  const std::string said = capture_load(path, out, ok, &why);
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "the PNG file holds too little image data for its 80 x 400 pixels, so part of the picture is "
                 "missing");
  EXPECT_EQ(said, "cannot load sketch \"" + path + "\": " + why + "\n");
}

}  // namespace
