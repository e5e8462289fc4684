// Save Graph while a run goes on, when a FIFO comes to the file's place at the last
// instant and the swap that would put it back fails: the box says where the new file and
// the FIFO now are, and not that nothing on disk was changed.

#include "window_session.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSlider>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace swap_watch {
// While set, the save of this path meets a FIFO put there just before its first rename,
// and the exchange that would put the FIFO back fails with EIO.
std::atomic<const char*> target{nullptr};
std::atomic<bool> fifo_made{false};
}  // namespace swap_watch

// The writer's renameat2 calls bind to this definition of the test program.
extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) noexcept {
  static const auto real =
      reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(::dlsym(RTLD_NEXT, "renameat2"));
  const char* target = swap_watch::target.load();
  if (target != nullptr && std::string(target) == to) {
    struct stat st;
    if (!swap_watch::fifo_made.exchange(true)) {
      (void)::unlink(to);
      (void)::mkfifo(to, 0666);
    } else if ((flags & RENAME_EXCHANGE) && ::lstat(from, &st) == 0 && S_ISFIFO(st.st_mode)) {
      errno = EIO;
      return -1;
    }
  }
  return real(from_folder, from, to_folder, to, flags);
}

namespace {

namespace fs = std::filesystem;
using window_test::window_session;

int shown_iteration(const window_session& s) { return s.gl->iteration_slider->value(); }

TEST(SaveGraph, AFifoThatCannotBePutBackIsNamedWithWhereEachFileIs) {
  window_session s(100000000);  // a run that goes on through the save
  ASSERT_TRUE(s.open_sketch(s.folder.add_example("house.png")));
  s.press("Optimize");
  ASSERT_TRUE(s.wait_for([&] { return shown_iteration(s) > 0; }, 60000)) << "the run did not start";

  const std::string path = s.folder.path("in/swapped.graph");
  swap_watch::target = path.c_str();
  s.dialogs.messages.clear();
  const std::string saved = s.save_graph(path);
  swap_watch::target = nullptr;
  ASSERT_TRUE(swap_watch::fifo_made) << "the save made no rename";

  // The FIFO lies under the save's temporary name, the only other name in the folder.
  fs::path fifo;
  for (const fs::directory_entry& e : fs::directory_iterator(s.folder.path("in")))
    if (e.path().filename().string().rfind(".swapped.graph.", 0) == 0) fifo = e.path();
  ASSERT_FALSE(fifo.empty()) << "the FIFO was lost";
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_FALSE(saved.empty());

  ASSERT_EQ(s.dialogs.messages.size(), 1u);
  const std::string& box = s.dialogs.messages[0];
  EXPECT_EQ(box, "Cannot write the graph file " + path +
                     ". Is a FIFO (named pipe), not a regular file, and it could not be put back (Input/output "
                     "error): " + path + " now holds the new file and the FIFO is at " + fifo.string() + ".");
  EXPECT_EQ(box.find("nothing on disk was changed"), std::string::npos) << box;
  EXPECT_EQ(s.window->statusBar()->currentMessage().toStdString(), box);

  const int from = shown_iteration(s);
  EXPECT_TRUE(s.wait_for([&] { return shown_iteration(s) > from + 1; }, 20000)) << "the run stopped";
  EXPECT_EQ(::unlink(fifo.c_str()), 0);
}

}  // namespace
