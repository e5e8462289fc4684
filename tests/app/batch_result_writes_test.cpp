// The batch program's files written through symbolic links, and after a run killed while
// it wrote them.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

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

// An output folder, or a folder on the way, that is a symbolic link whose target does not
// exist: each folder that cannot be made is named with the link and where it leads (the
// library's reason was "File exists"), and the run fails.
TEST(BatchResultWrites, AFolderThatIsALinkToNothingIsNamedWithWhereItLeads) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // path below the folder, its target
    std::string said;
  } rows[] = {
      {"the output root", {{"out", "/nonexistent/vellumtrace/out"}},
       "out is a symbolic link to /nonexistent/vellumtrace/out, which does not exist"},
      {"a folder on the way", {{"out/error_speed", "../results"}},
       "out/error_speed is a symbolic link to ../results, which does not exist"},
      {"a chain of links", {{"out", "elsewhere"}, {"elsewhere", "gone"}},
       "out is a symbolic link to elsewhere, which leads to gone, which does not exist"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    work_folder w;
    w.add_sketch("ring.png", fixtures::closed_ring());
    w.list_sketches({"ring.png"});
    fs::remove_all(w.dir / "out");
    if (fs::path(row.links[0].first).has_parent_path()) fs::create_directory(w.dir / "out");
    for (const auto& [path, target] : row.links) fs::create_symlink(target, w.dir / path);

    const run_result r = w.run("3 0.5 0.9 0 1");
    EXPECT_EQ(r.status, unwritten_result_status) << r.err;
    EXPECT_NE(r.err.find("cannot create folder out/error_speed: " + row.said + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot create folder out/error_speed/csv: " + row.said + "\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("File exists"), std::string::npos) << r.err;
  }
}

// What is at path itself (links not followed): its kind and device number.
std::pair<mode_t, dev_t> node_of(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_mode & S_IFMT, st.st_rdev};
}

// Result paths that are a character device or a FIFO, themselves or through a link: the
// device is written in place, the FIFO is refused by name (never opened: no reader would
// come), the run goes on with its other files and fails. /dev/null is never saved over:
// its double is made in the folder (root); only a user who could not replace /dev/null
// links to it.
TEST(BatchResultWrites, ADeviceIsWrittenInPlaceAndAFifoIsRefusedWithoutWaiting) {
  work_folder w;
  ring_to_trace(w);
  const fs::path null = w.dir / "null";
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    ASSERT_NE(::geteuid(), 0u) << "root could replace /dev/null: " << std::strerror(errno);
    fs::create_symlink("/dev/null", null);
  }
  const fs::path fifo = w.dir / "out" / "error_speed" / "statistics.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0) << std::strerror(errno);
  ASSERT_EQ(::mkfifo((w.dir / error).c_str(), 0666), 0) << std::strerror(errno);
  fs::create_symlink(null, w.dir / svg);                        // absolute, to a device
  fs::create_symlink("null", w.dir / "energy_decrease.csv");    // relative, to a device
  fs::create_symlink("../statistics.fifo", w.dir / csv);        // relative, to a FIFO
  // Readers, so that a writer that opened a FIFO anyway would not wait forever.
  const int error_reader = ::open((w.dir / error).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int csv_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(error_reader, 0);
  ASSERT_GE(csv_reader, 0);
  const auto null_node = node_of(null);

  const run_result r = w.run("3 0.5 0.9 0 1");
  EXPECT_EQ(r.status, unwritten_result_status) << r.out << r.err;
  const std::string refused = ": Is a FIFO (named pipe), not a regular file\n";
  EXPECT_NE(r.err.find("cannot write " + error + refused), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/out/error_speed/statistics.fifo" + refused), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n2 result files could not be written\n"), std::string::npos) << r.err;

  char got = 0;
  EXPECT_LE(::read(error_reader, &got, 1), 0) << "a FIFO was written";
  EXPECT_LE(::read(csv_reader, &got, 1), 0) << "a FIFO was written";
  ::close(error_reader);
  ::close(csv_reader);
  EXPECT_EQ(node_of(null), null_node);
  EXPECT_EQ(node_of(w.dir / error).first, static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(node_of(fifo).first, static_cast<mode_t>(S_IFIFO));
  for (const std::string& link : {svg, csv, std::string("energy_decrease.csv")})
    EXPECT_TRUE(fs::is_symlink(w.dir / link)) << link;
  // The picture after the first iteration, a regular file, is written as ever.
  const std::string first_picture = w.read("0.svg");
  EXPECT_EQ(first_picture.substr(first_picture.size() - 7), "</svg>\n");
  EXPECT_EQ(temporaries_in(w), std::vector<std::string>{});
}

// vellumtrace_batch with these arguments in the folder, its output thrown away.
pid_t start_batch(const work_folder& w, const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::chdir(w.dir.c_str()) != 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(VELLUMTRACE_BATCH_EXE)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VELLUMTRACE_BATCH_EXE, argv.data());
    ::_exit(127);
  }
  return child;
}

// Runs the batch program and kills it (SIGKILL) while its temporary file number `moment`
// (from 1, in the order they are created) or a later one exists: each new temporary file
// stops the run, which is killed when the file is still there and goes on otherwise.
// Returns the temporary file the kill left behind, empty when the run ended first.
std::string kill_while_writing(const work_folder& w, int moment) {
  const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  EXPECT_GE(events, 0) << std::strerror(errno);
  std::vector<std::pair<int, fs::path>> watched;
  for (const fs::path& folder : written_folders(w))
    watched.emplace_back(::inotify_add_watch(events, folder.c_str(), IN_CREATE), folder);
  const pid_t run = start_batch(w, {"3", "0.5", "0.9", "0", "1"});
  int seen = 0;
  std::string left;
  for (bool running = true; running && left.empty();) {
    pollfd p{events, POLLIN, 0};
    ::poll(&p, 1, 50);
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = ::read(events, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n && left.empty();) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->len == 0 || !is_temporary(e->name) || ++seen < moment) continue;
      fs::path folder;
      for (const auto& [wd, f] : watched)
        if (wd == e->wd) folder = f;
      int status = 0;
      ::kill(run, SIGSTOP);
      if (::waitpid(run, &status, WUNTRACED) != run || !WIFSTOPPED(status)) {
        running = false;
        break;
      }
      if (fs::exists(folder / e->name)) {
        ::kill(run, SIGKILL);
        left = fs::relative(folder / e->name, w.dir).string();
      }
      ::kill(run, SIGCONT);
    }
    int status = 0;
    if (running && ::waitpid(run, &status, WNOHANG) == run) running = false;
  }
  int status = 0;
  if (!left.empty()) ::waitpid(run, &status, 0);
  ::close(events);
  return left;
}

// A run killed while it writes leaves its temporary file, and every real file whole; the
// next run, which writes the same files, removes it.
TEST(BatchResultWrites, ATemporaryFileThatAKilledRunLeftIsRemovedByTheNextRun) {
  work_folder w;
  ring_to_trace(w);
  int killed = 0;
  // 0.svg, energy_decrease.csv, the result picture, .error, the statistics.
  for (int moment = 1; moment <= 5; ++moment) {
    SCOPED_TRACE("killed at temporary file " + std::to_string(moment));
    // A run faster than the watcher ends whole; a few tries catch one.
    std::string left;
    for (int attempt = 0; attempt < 4 && left.empty(); ++attempt) left = kill_while_writing(w, moment);
    if (left.empty()) continue;
    ++killed;
    EXPECT_EQ(temporaries_in(w), std::vector<std::string>{left});
    for (const std::string& picture : {std::string("0.svg"), svg}) {
      if (!w.exists(picture)) continue;
      const std::string bytes = w.read(picture);
      EXPECT_EQ(bytes.substr(bytes.size() - 7), "</svg>\n") << picture;
    }

    const run_result r = w.run("3 0.5 0.9 0 1");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(temporaries_in(w), std::vector<std::string>{});
  }
  EXPECT_GE(killed, 3) << "too few runs were killed while a temporary file existed";
  EXPECT_TRUE(w.exists("0.svg") && w.exists("energy_decrease.csv") && w.exists(svg) && w.exists(error) &&
              w.exists(csv));
}

}  // namespace
