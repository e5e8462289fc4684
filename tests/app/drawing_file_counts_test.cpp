// Counts of a drawing file that its content cannot back: each is refused, naming the
// count, before the programs allocate for it, however large the file says it is. A file
// grown sparse states gigabytes of zeros it does not hold: the reader once took as much
// memory as its stated size allowed (1.5 GB for a path of 4 KB on disk).

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "app/data_thread.h"
#include "app/drawing_file.h"
#include "batch_work_folder.h"
#include "io/graph_stream.h"
#include "io/raster_blocks.h"

namespace {

namespace fs = std::filesystem;
using batch_fixture::work_folder;

const std::string house = VELLUMTRACE_SOURCE_DIR "/examples/house.png";

// Where the counts of a drawing file lie, found by reading it back.
struct count_places {
  std::size_t path, stem, layer_graphs, first_fragment_samples;
  std::size_t lists;  // the first layer graph's eight counts, one after the other
  std::size_t image, raster_layers, region_depths, ink_pixels, optimiser_tables;

  explicit count_places(const std::string& bytes) {
    curve_network network;
    cv::Mat input, region;
    data_thread worker(&network, &input, &region, nullptr);
    std::istringstream in(bytes, std::ios::binary);
    std::string image_path, stem_text;
    read_drawing(in, network, worker, image_path, stem_text);
    path = 0;
    stem = 8 + image_path.size();
    layer_graphs = stem + 8 + stem_text.size();
    lists = layer_graphs + 8;
    first_fragment_samples = lists + 8 * 8 + 4 + 4;
    std::ostringstream block(std::ios::binary);
    worker.save(block);
    image = bytes.size() - block.str().size();
    raster_layers = image + 6 * 4 + 3 * 4 + 4 + 2 * 8;
    region_depths = raster_layers + 8;
    ink_pixels = region_depths + before_ink_pixels(worker.layers.front());
    const std::size_t tables = worker.optimiser.cumulative_fcurves.size();
    optimiser_tables = bytes.size() - (140 + 4 * tables) + 84;
  }

  // The bytes of a layer record before its ink pixel set: the tables, the images, the
  // ring count and the box, the neck pixels.
  static std::size_t before_ink_pixels(const layer& l) {
    std::ostringstream out(std::ios::binary);
    write_pod_vector(out, l.v_max_ink_dist);
    write_pod_vector(out, l.v_nb_pixel);
    write_pod_vector(out, l.v_peak);
    write_vec3_vector(out, l.v_color);
    write_pod_vector(out, l.v_discarded);
    for (const cv::Mat* m : {&l.ink_dist, &l.stroke_depth, &l.graph_dist, &l.labels}) write_int_mat(out, *m);
    write_schar_mat(out, l.region_mask);
    write_ivec2_set(out, l.neck_pixels);
    return out.str().size() + 4 + 7 * 4;
  }
};

void write_count_to(std::string& bytes, std::uint64_t n) { bytes.append(reinterpret_cast<const char*>(&n), 8); }

template <class T>
std::string with_value_at(std::string bytes, std::size_t at, T value) {
  std::memcpy(&bytes[at], &value, sizeof value);
  return bytes;
}

// A file of these bytes grown to 40 GB without a byte more on the disk.
void write_sparse(const fs::path& path, const std::string& bytes) {
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::resize_file(path, 40ULL << 30);
}

struct program_run {
  int status = -1;
  std::string err;
  double seconds = 0;
  long peak_kb = 0;  // the program's peak resident size
};

// Runs the program in the folder with these arguments, as a user does, within an
// address space limit when it is not 0. One still running after a minute is killed (its
// status is then -1): a hang fails the test instead of holding up the suite. The peak is
// GNU time's: a child forked from this process would count this process's pages too.
program_run run_program(const char* exe, const fs::path& folder, const std::vector<std::string>& arguments,
                        rlim_t address_space = 0) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path err = folder / "stderr.txt", peak = folder / "peak.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(126);
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0 || ::dup2(fd, 2) < 0 || ::dup2(null, 1) < 0) _exit(126);
    const rlimit limit{address_space, address_space};
    if (address_space != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    std::vector<std::string> words{"/usr/bin/time", "-f", "%M", "-o", peak.string(), exe};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  program_run r;
  int raw = 0;
  if (child < 0) return r;
  pid_t waited = 0;
  while ((waited = ::waitpid(child, &raw, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1)) ::kill(child, SIGKILL);
    ::usleep(10000);
  }
  if (waited != child) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err_in(err), peak_in(peak);
  r.err.assign(std::istreambuf_iterator<char>(err_in), std::istreambuf_iterator<char>());
  // GNU time adds a line on the program's exit status when it is not 0.
  for (std::string line; std::getline(peak_in, line);)
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) r.peak_kb = std::stol(line);
  return r;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr long most_peak_kb = 400 * 1024;  // the sanitizer's own shadow and quarantine
#else
constexpr long most_peak_kb = 150 * 1024;  // the program itself takes about 60 MB
#endif

// Every count of a saved drawing set high in a copy grown sparse to 40 GB: the resume
// program (which opens a file as Open Graph does) refuses each at once, naming it, with
// about the memory it takes for a small file.
TEST(DrawingFileCounts, CountsTheContentCannotBackAreRefusedAtOnceWithASmallPeak) {
  work_folder w;
  const std::string saved = w.add_graph("house.graph", cv::imread(house, cv::IMREAD_GRAYSCALE));
  const count_places at(saved);
  const std::uint64_t high = 1500000000;
  const struct {
    const char* what;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"image path", with_value_at(saved, at.path, high), "image path length is 1500000000, more than 4095"},
      {"image stem", with_value_at(saved, at.stem, high), "image stem length is 1500000000, more than 4095"},
      {"layer graphs", with_value_at(saved, at.layer_graphs, high),
       "layer graph count is 1500000000, more than 3153920, the most ink components of the largest sketch"},
      {"layer graphs the image cannot hold", with_value_at(saved, at.layer_graphs, std::uint64_t{20000}),
       "layer graph count is 20000, more than 12100, the most ink components of a 440 x 440 image"},
      {"fragments", with_value_at(saved, at.lists, high),
       "fragment count is 1500000000, more than 193600, the pixels of the layer's 440 x 440 image"},
      {"junctions", with_value_at(saved, at.lists + 8, std::uint64_t{150000}), "junction count is 150000, more than"},
      {"edges", with_value_at(saved, at.lists + 16, std::uint64_t{150000}), "edge count is 150000, more than"},
      {"nodes", with_value_at(saved, at.lists + 24, std::uint64_t{150000}), "node count is 150000, more than"},
      {"regions", with_value_at(saved, at.lists + 32, std::uint64_t{150000}), "region count is 150000, more than"},
      {"connections", with_value_at(saved, at.lists + 40, std::uint64_t{150000}),
       "connection count is 150000, more than"},
      {"curves", with_value_at(saved, at.lists + 48, std::uint64_t{150000}), "curve count is 150000, more than"},
      {"samples", with_value_at(saved, at.first_fragment_samples, high),
       "sample count of fragment 0 is 1500000000, more than 193600"},
      {"image size", with_value_at(saved, at.image, std::int32_t{2147483647}),
       "image size 2147483647 x 440 is larger than any sketch gives doubled"},
      {"raster layers", with_value_at(saved, at.raster_layers, high),
       "raster layer count is 1500000000, more than 12100"},
      {"per-label tables", with_value_at(saved, at.region_depths, high),
       "count of region depths is 1500000000, more than 291600"},
      {"ink pixels", with_value_at(saved, at.ink_pixels, high), "count of ink pixels is 1500000000, more than"},
      {"optimiser tables", with_value_at(saved, at.optimiser_tables, high),
       "count of the optimiser's fragment tables is 1500000000, more than 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_sparse(w.dir / "in/x.graph", c.bytes);
    const program_run r = run_program(VELLUMTRACE_RESUME_EXE, w.dir, {"in/x.graph", "1"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("Cannot read the graph file in/x.graph (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_GT(r.peak_kb, 0);
    EXPECT_LT(r.peak_kb, most_peak_kb);
  }
  fs::remove(w.dir / "in/x.graph");
}

// The batch program reads a .graph input as every program does.
TEST(DrawingFileCounts, TheBatchProgramRefusesThemTooAndRunsNothing) {
  work_folder w;
  const std::string saved = w.add_graph("house.graph", cv::imread(house, cv::IMREAD_GRAYSCALE));
  write_sparse(w.dir / "in/x.graph", with_value_at(saved, 0, std::uint64_t{1500000000}));
  const program_run r = run_program(VELLUMTRACE_BATCH_EXE, w.dir, {"3", "0.25", "0.9", "0", "1", "x.graph"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("in/x.graph: not a readable graph file (image path length is 1500000000, more than 4095, "
                       "the longest a path can be); test 0 skipped"),
            std::string::npos)
      << r.err;
  EXPECT_GT(r.peak_kb, 0);
  EXPECT_LT(r.peak_kb, most_peak_kb);
  fs::remove(w.dir / "in/x.graph");
}

// A file whose counts a drawing can hold but whose content does not fit in the memory
// left (here the window images of a layer of the largest image, 888 MB, in zeros): the
// reader's failure to get memory is the file's refusal, not the program's end.
TEST(DrawingFileCounts, AFileTheMemoryLeftCannotHoldIsRefusedNotAborted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
  work_folder w;
  const std::string saved = w.add_graph("house.graph", cv::imread(house, cv::IMREAD_GRAYSCALE));
  const count_places at(saved);
  const std::int32_t rows = 3072, cols = 16384, window_rows = rows + 100, window_cols = cols + 100;
  std::string head = saved.substr(0, at.raster_layers);
  head = with_value_at(with_value_at(head, at.image, rows), at.image + 4, cols);
  write_count_to(head, 1);  // one raster layer, its five per-label tables empty
  for (int table = 0; table < 5; ++table) write_count_to(head, 0);
  const fs::path file = w.dir / "in/x.graph";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    // The five window images: their size, then zeros the file does not hold.
    std::uint64_t at_image = head.size();
    for (std::uint64_t element_bytes : {4, 4, 4, 4, 1}) {
      out.seekp(static_cast<std::streamoff>(at_image));
      out.write(reinterpret_cast<const char*>(&window_rows), 4);
      out.write(reinterpret_cast<const char*>(&window_cols), 4);
      at_image += 8 + std::uint64_t(window_rows) * window_cols * element_bytes;
    }
    out.close();
    fs::resize_file(file, at_image + (1 << 20));
  }

  // The program itself takes about 300 MB of address space.
  const program_run r = run_program(VELLUMTRACE_RESUME_EXE, w.dir, {"in/x.graph", "1"}, 1ULL << 30);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("Cannot read the graph file in/x.graph (there is not enough memory left to read it)."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  fs::remove(file);
}

}  // namespace
