/*
 * Tests Texture_opencv, which turns OpenCV images into RGBA8 GL textures, and the PNG writers used
 * for snapshots. Grey floats are scaled from 0–1 to 0–255, colour floats are taken as 0–255
 * values, and BGR order becomes RGB, with values truncated and alpha 255. Each texture is read
 * back through texture_rgba and compared with values worked from the input. load_* makes a new
 * texture and frees the old one, while update_* refills the same texture name. Failed loads keep
 * the old state and print a reason naming the path. Snapshots flip rows because GL stores the
 * bottom row first.
 */
#include "gl/gl_context.h"
#include "gl/png_snapshot.h"
#include "gl/texture.h"

#include <gmock/gmock.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Level 0 of a texture as RGBA bytes, rows in texture order.
cv::Mat texture_rgba(base_texture& texture) {
  // bind() selects the texture on the GL_TEXTURE_2D target, which the level queries and
  // glGetTexImage read.
  texture.bind();
  int width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  cv::Mat rgba(height, width, CV_8UC4);
  // Alignment 1 packs rows with no padding, as the cv::Mat buffer expects; 4 is GL's default and
  // is put back afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return rgba;
}

}  // namespace

class texture_test : public gl_test {};

TEST_F(texture_test, grey_and_colour_images_become_rgba_bytes) {
  cv::Mat gray = (cv::Mat_<float>(1, 3) << 0.5f, 1.0f, 0.0f);
  Texture_opencv from_gray(gray);
  EXPECT_EQ(from_gray.name, "lol");
  cv::Mat rgba = texture_rgba(from_gray);
  // Grey 0.5 × 255 = 127.5, truncated to 127 and copied to R, G and B.
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(127, 127, 127, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 1), cv::Vec4b(255, 255, 255, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 2), cv::Vec4b(0, 0, 0, 255));

  cv::Mat_<cv::Vec3f> colour(2, 1, cv::Vec3f(10.7f, 20.2f, 250.9f));
  colour(1, 0) = cv::Vec3f(0, 0, 0);
  Texture_opencv from_colour(colour);
  EXPECT_EQ(from_colour.name, "lol_2.0");
  rgba = texture_rgba(from_colour);
  ASSERT_EQ(rgba.size(), cv::Size(1, 2));
  // The input is B=10.7, G=20.2, R=250.9; truncation and the swap from BGR to RGB give (250, 20,
  // 10).
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(250, 20, 10, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(1, 0), cv::Vec4b(0, 0, 0, 255));

  // The bytes of the floats truncated show as the floats do.
  cv::Mat_<cv::Vec3b> bytes(2, 1, cv::Vec3b(10, 20, 250));
  bytes(1, 0) = cv::Vec3b(0, 0, 0);
  Texture_opencv from_bytes(bytes);
  EXPECT_EQ(from_bytes.name, "lol_2.0");
  const cv::Mat from_bytes_rgba = texture_rgba(from_bytes);
  ASSERT_EQ(from_bytes_rgba.size(), rgba.size());
  // The byte image holds the truncated float values, so its readback must match the float readback
  // exactly, with a largest difference of 0.
  EXPECT_EQ(cv::norm(from_bytes_rgba, rgba, cv::NORM_INF), 0.0);
}

// Large images are converted a band of rows at a time: every row arrives, the last band
// short, whether the texture is made or refreshed.
TEST_F(texture_test, images_taller_than_a_band_arrive_whole) {
  struct upload_case {
    const char* what;
    int rows, cols;
    int type;
    bool update;
  };
  const upload_case cases[] = {
      {"grey, made", 301, 8192, CV_32FC1, false},
      {"grey, refreshed", 301, 8192, CV_32FC1, true},
      {"colour, made", 130, 8190, CV_32FC3, false},
      {"colour, refreshed", 130, 8190, CV_32FC3, true},
      {"colour bytes, made", 130, 8190, CV_8UC3, false},
      {"colour bytes, refreshed", 130, 8190, CV_8UC3, true},
      {"one column", 3, 1, CV_32FC3, false},
      {"one column of bytes", 3, 1, CV_8UC3, false},
  };
  // A fixed seed makes the random images the same on every run.
  cv::RNG rng(20);
  for (const upload_case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool colour = c.type != CV_32FC1;
    cv::Mat image(c.rows, c.cols, c.type);
    // The ranges match each conversion: 0–1 for grey floats, 0–256 for colour values.
    rng.fill(image, cv::RNG::UNIFORM, 0.0, colour ? 256.0 : 1.0);
    // Starting from a 1×1 texture, an update must also resize it to the image's size.
    Texture_opencv texture(cv::Mat(1, 1, CV_32FC1, cv::Scalar(0.0f)));
    if (c.update) {
      colour ? texture.update_color(image) : texture.update_gray(image);
    } else {
      ASSERT_TRUE(colour ? texture.load_color(image) : texture.load_gray(image));
    }
    const cv::Mat rgba = texture_rgba(texture);
    ASSERT_EQ(rgba.size(), image.size());
    int differing = 0;
    for (int y = 0; y < image.rows; ++y)
      for (int x = 0; x < image.cols; ++x) {
        cv::Vec4b expected;
        if (c.type == CV_8UC3) {
          const cv::Vec3b bgr = image.at<cv::Vec3b>(y, x);
          expected = {bgr[2], bgr[1], bgr[0], 255};
        } else if (colour) {
          const cv::Vec3f bgr = image.at<cv::Vec3f>(y, x);
          // Colour floats are truncated through int, so 250.9 becomes 250.
          expected = {uchar(int(bgr[2])), uchar(int(bgr[1])), uchar(int(bgr[0])), 255};
        } else {
          // Grey floats are scaled by 255 and then truncated.
          const uchar b = uchar(int(image.at<float>(y, x) * 255.0f));
          expected = {b, b, b, 255};
        }
        // Mismatches are counted instead of asserted per pixel, so one fault does not print
        // millions of failures.
        if (rgba.at<cv::Vec4b>(y, x) != expected) ++differing;
      }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(texture_test, updates_replace_the_content_of_the_same_texture) {
  Texture_opencv texture(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.0f)));
  GLuint id = texture.get_id();
  texture.update_gray(cv::Mat(3, 5, CV_32FC1, cv::Scalar(1.0f)));
  // An update keeps the same GL texture name while replacing its size and content.
  EXPECT_EQ(texture.get_id(), id);
  EXPECT_EQ(texture.name, "lol");
  cv::Mat rgba = texture_rgba(texture);
  EXPECT_EQ(rgba.size(), cv::Size(5, 3));
  EXPECT_EQ(rgba.at<cv::Vec4b>(2, 4), cv::Vec4b(255, 255, 255, 255));
  texture.update_color(cv::Mat(1, 1, CV_32FC3, cv::Scalar(1, 2, 3)));
  // The BGR input (1, 2, 3) reads back as RGB (3, 2, 1).
  EXPECT_EQ(texture_rgba(texture).at<cv::Vec4b>(0, 0), cv::Vec4b(3, 2, 1, 255));

  // Loading anew makes a new texture and frees the old one.
  ASSERT_TRUE(texture.load_gray(cv::Mat(1, 1, CV_32FC1, cv::Scalar(0.0f))));
  EXPECT_NE(texture.get_id(), id);
  // load_gray made a new name and deleted the old one.
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_EQ(texture_rgba(texture).at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 0, 255));
}

// No data, or data of another kind, changes nothing and says so.
TEST_F(texture_test, images_without_usable_data_are_refused) {
  Texture_opencv texture;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(texture.load_gray(cv::Mat()));
  // A one-channel image is refused by load_color, just as an empty one is by load_gray. The
  // expected stderr shows each refusal printing its own texture name.
  EXPECT_FALSE(texture.load_color(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.5f))));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load texture lol\nUnable to load texture lol_2.0\n");
  // Both refusals leave the id at GLuint(-1), so no texture was made.
  EXPECT_EQ(texture.get_id(), GLuint(-1));

  Texture_opencv kept(cv::Mat(1, 1, CV_32FC1, cv::Scalar(1.0f)));
  testing::internal::CaptureStderr();
  kept.update_gray(cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)));
  // A byte grey image is refused by update_gray; the earlier value 1.0 still reads back as 255.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid image lol\n");
  EXPECT_EQ(texture_rgba(kept).at<cv::Vec4b>(0, 0), cv::Vec4b(255, 255, 255, 255));
}

TEST_F(texture_test, an_image_file_loads_as_rgba) {
  fs::path folder = scratch_folder("vt_gl_texture");
  std::string path = (folder / "red.png").string();
  // OpenCV writes BGR, so (0, 0, 255) is pure red, which reads back as RGBA (255, 0, 0, 255).
  cv::imwrite(path, cv::Mat(2, 3, CV_8UC3, cv::Scalar(0, 0, 255)));
  testing::internal::CaptureStdout();
  Texture_opencv texture(path);
  // Loading a file prints its path on stdout.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), path + "\n");
  EXPECT_EQ(texture.name, path);
  EXPECT_EQ(texture_rgba(texture).at<cv::Vec4b>(1, 2), cv::Vec4b(255, 0, 0, 255));

  std::string missing = (folder / "missing.png").string();
  Texture_opencv none;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(none.load(missing));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Unable to load texture " + missing + ": no such file\n"));
  fs::remove_all(folder);
}

// A file that is no image says why, with its path; one that is no regular file is refused
// before anything is read (a FIFO with no writer would wait for ever).
TEST_F(texture_test, an_image_file_that_cannot_be_loaded_says_why) {
  fs::path folder = scratch_folder("vt_gl_texture_refused");
  const std::string fifo = (folder / "pipe.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::ofstream(folder / "notes.png") << "not a picture";
  std::ofstream(folder / "empty.png").close();
  const struct {
    std::string path, reason;
  } cases[] = {
      {fifo, "it is a FIFO (named pipe), not an image file"},
      {folder.string(), "it is a folder, not an image file"},
      {(folder / "notes.png").string(), "not an image that can be decoded"},
      {(folder / "empty.png").string(), "the file is empty"},
  };
  ::alarm(20);  // a read that waits ends the run instead of hanging it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Texture_opencv texture;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(texture.load(c.path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load texture " + c.path + ": " + c.reason + "\n");
    // The path is printed and kept as the name even when the load fails.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.path + "\n");
    EXPECT_EQ(texture.name, c.path);
  }
  ::alarm(0);
  fs::remove_all(folder);
}

// GL reads rows bottom-up: the texture's last row is the top of the picture.
TEST_F(texture_test, a_snapshot_writes_the_texture_upright) {
  fs::path folder = scratch_folder("vt_gl_snapshot");
  cv::Mat_<cv::Vec3f> colour(2, 3, cv::Vec3f(0, 0, 0));
  colour(1, 0) = cv::Vec3f(0, 0, 255);  // red in the texture's second row
  Texture_opencv texture(colour);
  std::string path = (folder / "snap.png").string();
  EXPECT_TRUE(texture.save(path));
  cv::Mat png = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(png.size(), cv::Size(3, 2));
  ASSERT_EQ(png.type(), CV_8UC4);
  // The red row, which is row 1 of the texture, is row 0 of the PNG.
  EXPECT_EQ(png.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(png.at<cv::Vec4b>(1, 0), cv::Vec4b(0, 0, 0, 255));

  base_texture plain;
  // A plain base_texture refuses to save with no pixels and has no loader of its own.
  EXPECT_FALSE(plain.save_pixels(path, nullptr, png.cols, png.rows));
  EXPECT_FALSE(plain.load(path));
  fs::remove_all(folder);
}

TEST(png_snapshot, grey_rows_are_flipped_and_a_failed_write_is_named_and_reported) {
  fs::path folder = scratch_folder("vt_gl_png");
  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
  int width = 3, height = 2;
  std::string path = (folder / "gray.png").string();
  // Rows {1,2,3} and {4,5,6} are written flipped, so PNG (0,0) is 4 and (1,2) is 3.
  EXPECT_TRUE(save_gray_png(path, bytes, width, height));
  cv::Mat png = cv::imread(path, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(png.type(), CV_8UC1);
  EXPECT_EQ(png.at<unsigned char>(0, 0), 4);
  EXPECT_EQ(png.at<unsigned char>(1, 2), 3);
  const std::string missing = (folder / "no_folder").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save_gray_png(missing + "/gray.png", bytes, width, height));
  // The assignments inside the arguments set the size passed to this call and to the next one.
  EXPECT_FALSE(save_rgba_png(missing + "/rgba.png", bytes, width = 1, height = 1));
  // A 0×0 size is refused as "the image is empty" before the existing file is touched.
  EXPECT_FALSE(save_gray_png(path, bytes, width = 0, height = 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "png: could not write file " + missing + "/gray.png: No such file or directory\n"
            "png: could not write file " + missing + "/rgba.png: No such file or directory\n"
            "png: could not write file " + path + ": the image is empty\n");
  // The rejected write did not replace the file saved earlier.
  EXPECT_EQ(cv::imread(path, cv::IMREAD_UNCHANGED).at<unsigned char>(0, 0), 4);  // the older file stays
  fs::remove_all(folder);
}
