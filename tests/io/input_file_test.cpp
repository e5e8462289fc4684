#include "io/input_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/graph_stream.h"
#include "support/special_files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whatever a drawing file or a sketch list names: what is no regular file is refused
// before anything is read, with its kind named, and a read that fails is a reason, not an
// exception. Before, a FIFO waited for ever, /dev/zero was read until memory ran out, and
// the read error of /proc/self/mem threw std::ios_failure out of the programs.
TEST(InputFile, WhatIsNoRegularFileIsRefusedWithoutWaitingAndReadErrorsAreReasons) {
  const fixtures::temp_working_folder here("input_file");
  const fixtures::special_files special(".");
  const fixtures::hang_guard guard;
  for (const fixtures::special_file& f : special.all()) {
    SCOPED_TRACE(f.what);
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_FALSE(read_whole_file(f.path, "an image file", 1 << 20, bytes, why));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(why, f.refusal("an image file"));

    // Through the stream, as the graph reader reads: a read error ends the bytes.
    input_file file(f.path, "a graph file");
    EXPECT_EQ(file.is_open(), f.opens);
    char c = 0;
    EXPECT_FALSE(file.in().read(&c, 1));
    EXPECT_EQ(file.error(), f.refusal("a graph file"));
  }
  std::string why;
  std::vector<unsigned char> bytes;
  EXPECT_FALSE(read_whole_file("missing.png", "an image file", 100, bytes, why));
  EXPECT_EQ(why, "no such file");
  fs::create_symlink("missing.png", "dangling.png");
  EXPECT_FALSE(read_whole_file("dangling.png", "an image file", 100, bytes, why));
  EXPECT_EQ(why, "no such file");
}

// A file is read whole up to its limit; files of /proc, whose size is given as 0, are read
// as far as they go, and one without end stops at the limit.
TEST(InputFile, ReadsUpToItsLimit) {
  const fixtures::temp_working_folder here("input_file_limit");
  const fixtures::hang_guard guard;
  std::string content(300000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  write_bytes("page.png", content);
  const struct {
    const char* path;
    std::uint64_t limit;
    bool read;
  } cases[] = {{"page.png", 300000, true},
               {"page.png", 299999, false},
               {"/proc/self/status", 1 << 20, true},
               {"/proc/self/pagemap", 1 << 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " up to " + std::to_string(c.limit));
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_EQ(read_whole_file(c.path, "an image file", c.limit, bytes, why), c.read) << why;
    if (c.read) {
      EXPECT_EQ(why, "");
      EXPECT_FALSE(bytes.empty());
    } else {
      EXPECT_EQ(why, "it holds more than " + std::to_string(c.limit) + " bytes");
      EXPECT_TRUE(bytes.empty());
    }
  }
  std::vector<unsigned char> bytes;
  std::string why;
  ASSERT_TRUE(read_whole_file("page.png", "an image file", 300000, bytes, why));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
}

// The graph reader asks how many bytes are left (a seek to the end and back) and reads
// blocks larger than the stream's buffer: both as from a file stream. The end of a file
// of /proc is the size it gives, 0, so that no count in it is believed.
TEST(InputFile, SeeksAndLargeBlocksAsTheGraphReaderUsesThem) {
  const fixtures::temp_working_folder here("input_file_seek");
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
  write_bytes("drawing.graph", content);
  input_file file("drawing.graph", "a graph file");
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(file.size(), content.size());
  std::istream& in = file.in();
  std::string head(10, '\0');
  ASSERT_TRUE(in.read(&head[0], 10));
  EXPECT_EQ(head, content.substr(0, 10));
  EXPECT_EQ(bytes_left(in), content.size() - 10);
  std::string block(150000, '\0');
  ASSERT_TRUE(in.read(&block[0], 150000));
  EXPECT_EQ(block, content.substr(10, 150000));
  in.seekg(5);
  ASSERT_TRUE(in.read(&head[0], 10));
  EXPECT_EQ(head, content.substr(5, 10));
  in.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<std::uint64_t>(in.tellg()), content.size());
  EXPECT_FALSE(in.read(&head[0], 1));
  EXPECT_EQ(file.error(), "");

  input_file status("/proc/self/status", "a graph file");
  ASSERT_TRUE(status.is_open());
  EXPECT_EQ(bytes_left(status.in()), 0u);
}

}  // namespace
