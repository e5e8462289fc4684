/*
 * Sets up a scratch folder for each test and runs the batch program there as a child process. The
 * constructor copies config/, replaces the annealing schedule and the input folder setting, and
 * writes an empty sketch list. Tests then add sketches, extracted graph files or raw bytes under
 * in/, call run, and read the captured output files and out/error_speed/. The destructor keeps the
 * folder for inspection when the current test has failed.
 */
#include "batch_work_folder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "app/batch_tests.h"
#include "app/data_thread.h"
#include "app/drawing_file.h"
#include "graph/curve_network.h"

namespace batch_fixture {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

work_folder::work_folder() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  dir = fs::path(testing::TempDir()) / (std::string("batch_") + info->test_suite_name() + "_" + info->name() + "_" +
                                           std::to_string(getpid()));
  // The pid in the name keeps concurrent processes apart, and remove_all clears what an earlier
  // run with the same name left behind.
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  fs::copy(fs::path(VELLUMTRACE_SOURCE_DIR) / "config", dir / "config", fs::copy_options::recursive);
  std::ofstream(dir / "config" / "recuit_v2.conf") << short_schedule << "\n";
  std::ofstream(dir / "config" / "default_dir_open.conf") << "in\n";
  // This writes "out", then 0, so a run finds no sketch until a test lists its own.
  list_sketches({});
}

work_folder::~work_folder() {
  if (!testing::Test::HasFailure()) fs::remove_all(dir);
}

void work_folder::list_sketches(const std::vector<std::string>& names) const {
  std::ofstream out(dir / "config" / "input_sketch.conf");
  out << "out\n" << names.size() << "\n";
  for (const std::string& n : names) out << n << "\n";
}

void work_folder::add_sketch(const std::string& name, const cv::Mat& sketch) const {
  // An ASSERT here returns only from this helper, not from the calling test.
  ASSERT_TRUE(cv::imwrite((dir / "in" / name).string(), sketch));
}

std::string work_folder::add_graph(const std::string& name, const cv::Mat& sketch,
                                   const std::function<void(curve_network&, data_thread&)>& change) const {
  const fs::path png = dir / "in" / (name + ".png");
  EXPECT_TRUE(cv::imwrite(png.string(), sketch));
  cv::Mat input_image, region_image, boundary_image;
  curve_network network;
  data_thread worker(&network, &input_image, &region_image, nullptr);
  EXPECT_TRUE(extract_batch_network(png.string(), input_image, region_image, boundary_image,
                                    network, worker));
  // Only the .graph file stays in in/; the saved drawing still names this removed png path.
  fs::remove(png);
  EXPECT_FALSE(network.empty());
  if (change) change(network, worker);

  std::ostringstream out(std::ios::binary);
  write_drawing(out, png.string(), name, network, worker);
  add_file(name, out.str());
  return out.str();
}

void work_folder::add_file(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir / "in" / name, std::ios::binary) << bytes;
}

namespace {

// std::system's wait status of the shell running `command`, its address space limited in
// the child before the shell starts.
int system_within(const std::string& command, unsigned long long address_space) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{address_space, address_space};
    // The child exits with 126 when the limit cannot be set and 127 when exec fails, and run
    // reports these as the program's status.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = -1;
  // For -1, WIFEXITED is false because its low seven bits are 0x7f, so run reports status -1.
  if (child < 0 || waitpid(child, &raw, 0) != child) return -1;
  return raw;
}

}  // namespace

run_result work_folder::run(const std::string& arguments, unsigned long long address_space) const {
  // A time_limit of 30 gives "timeout -k 5 30 " before the program path.
  const std::string limit = time_limit == 0 ? "" : "timeout -k 5 " + std::to_string(time_limit) + " ";
  const std::string command = "cd '" + dir.string() + "' && " + limit + "'" + VELLUMTRACE_BATCH_EXE + "' " +
                              arguments + " > stdout.txt 2> stderr.txt";
  const int raw = address_space == 0 ? std::system(command.c_str()) : system_within(command, address_space);
  run_result r;
  // A run ended by a signal reports -1; a run stopped by timeout exits normally with 124.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir / "stdout.txt");
  r.err = slurp(dir / "stderr.txt");
  return r;
}

bool work_folder::exists(const std::string& relative) const { return fs::exists(dir / relative); }

std::string work_folder::read(const std::string& relative) const { return slurp(dir / relative); }

std::vector<std::string> work_folder::result_files() const {
  std::vector<std::string> names;
  const fs::path results = dir / "out" / "error_speed";
  // Before any run has made out/error_speed/, this returns an empty list instead of throwing.
  if (!fs::exists(results)) return names;
  for (const fs::directory_entry& e : fs::directory_iterator(results))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace batch_fixture
