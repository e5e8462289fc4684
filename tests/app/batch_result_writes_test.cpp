// The batch program's files written through symbolic links.

#include <filesystem>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "app/batch_entry.h"
#include "batch_work_folder.h"
#include "support/sketch_fixtures.h"

namespace {

namespace fs = std::filesystem;

using batch_fixture::run_result;
using batch_fixture::work_folder;

const std::string results = "out/error_speed/";
const std::string svg = results + "ring_w3l0.5dt0.9test0.svg";
const std::string error = results + "ring_w3l0.5dt0.9test0.error";
const std::string csv = results + "csv/ring_w3l0.5dt0.9k_min0k_max1.csv";

void ring_to_trace(const work_folder& w) {
  w.add_sketch("ring.png", fixtures::closed_ring());
  w.list_sketches({"ring.png"});
  fs::create_directories(w.dir / results / "csv");
}

// The folders the batch run writes into.
std::vector<fs::path> written_folders(const work_folder& w) {
  return {w.dir, w.dir / results, w.dir / results / "csv"};
}

bool is_temporary(const std::string& name) {
  return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

std::vector<std::string> temporaries_in(const work_folder& w) {
  std::vector<std::string> names;
  for (const fs::path& folder : written_folders(w))
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      if (is_temporary(e.path().filename().string())) names.push_back(fs::relative(e.path(), w.dir).string());
  return names;
}

// A result path that is a link to a file not there yet writes that file and stays a
// link; a link to itself cannot be followed: that file is named with the reason and the
// run fails, while the others are written.
TEST(BatchResultWrites, ALinkToAFileNotThereYetIsWrittenThroughAndALoopFailsTheRun) {
  work_folder w;
  ring_to_trace(w);
  fs::create_directory(w.dir / "out" / "kept");
  const std::string svg_text = "../kept/ring.svg";
  const std::string csv_text = (w.dir / "out" / "kept" / "ring.csv").string();
  const std::string error_text = "ring_w3l0.5dt0.9test0.error";
  fs::create_symlink(svg_text, w.dir / svg);
  fs::create_symlink(csv_text, w.dir / csv);
  fs::create_symlink(error_text, w.dir / error);

  const run_result r = w.run("3 0.5 0.9 0 1");
  EXPECT_EQ(r.status, unwritten_result_status) << r.out << r.err;
  EXPECT_NE(r.err.find("cannot write " + error + ": Too many levels of symbolic links\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\n1 result file could not be written\n"), std::string::npos) << r.err;

  const std::string picture = w.read("out/kept/ring.svg");
  EXPECT_NE(picture.find("<path"), std::string::npos) << picture;
  EXPECT_EQ(picture.substr(picture.size() - 7), "</svg>\n");
  EXPECT_EQ(w.read("out/kept/ring.csv").substr(0, 15), "input_param;err");
  EXPECT_EQ(fs::read_symlink(w.dir / svg).string(), svg_text);
  EXPECT_EQ(fs::read_symlink(w.dir / csv).string(), csv_text);
  EXPECT_EQ(fs::read_symlink(w.dir / error).string(), error_text);
  EXPECT_EQ(temporaries_in(w), std::vector<std::string>{});
}

}  // namespace
