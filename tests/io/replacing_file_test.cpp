#include "io/replacing_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/other_user.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

// The writer's flock, rename and unlink calls, seen by the tests: the writer's calls bind
// to these definitions of the test program, which pass them on to the C library.
namespace call_watch {
// flock as over NFS, where it is done with fcntl locks: an exclusive lock on a descriptor
// open only for reading fails with EBADF.
bool like_nfs = false;
// The access mode (O_RDONLY, O_WRONLY, O_RDWR) of each descriptor an exclusive lock was
// asked on, while `recording`.
bool recording = false;
std::vector<int> exclusive_modes;
// Called with the temporary file's name and the flags (0 for rename) just before each
// rename (rename or renameat2) the writer makes.
std::function<void(const char* from, unsigned flags)> before_rename;
// When not 0, renameat2 with flags fails with this errno, as on a file system that cannot.
int renameat2_fails_with = 0;
// When not 0 (as before_rename may set it), the next renameat2 fails with this errno.
int next_renameat2_fails_with = 0;
// Called with the name just before each unlink.
std::function<void(const char* name)> before_unlink;

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
}  // namespace call_watch

extern "C" int flock(int fd, int operation) noexcept {
  static const auto real = call_watch::next_definition<int (*)(int, int)>("flock");
  const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  if (operation & LOCK_EX) {
    if (call_watch::recording) call_watch::exclusive_modes.push_back(mode);
    if (call_watch::like_nfs && mode == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
  }
  return real(fd, operation);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = call_watch::next_definition<int (*)(const char*, const char*)>("rename");
  if (call_watch::before_rename) call_watch::before_rename(from, 0);
  return real(from, to);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) noexcept {
  static const auto real =
      call_watch::next_definition<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (call_watch::before_rename) call_watch::before_rename(from, flags);
  if (flags != 0 && call_watch::renameat2_fails_with != 0) {
    errno = call_watch::renameat2_fails_with;
    return -1;
  }
  if (call_watch::next_renameat2_fails_with != 0) {
    errno = std::exchange(call_watch::next_renameat2_fails_with, 0);
    return -1;
  }
  return real(from_folder, from, to_folder, to, flags);
}

extern "C" int unlink(const char* name) noexcept {
  static const auto real = call_watch::next_definition<int (*)(const char*)>("unlink");
  if (call_watch::before_unlink) call_watch::before_unlink(name);
  return real(name);
}

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every name below the folder (subfolders' entries as "sub/name"), links not followed.
std::vector<std::string> names_below(const fs::path& folder, const std::string& prefix = "") {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = prefix + e.path().filename().string();
    names.push_back(name);
    if (fs::is_directory(e.symlink_status())) {
      const std::vector<std::string> below = names_below(e.path(), name + "/");
      names.insert(names.end(), below.begin(), below.end());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A process id that no process has: a child's, once it has ended and been reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A child that runs until the object goes.
struct running_process {
  pid_t pid = ::fork();
  running_process() {
    if (pid == 0) {
      for (;;) ::pause();
    }
  }
  ~running_process() {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
};

// Bytes of every value, in a seeded order, so that a cut or a reordering shows.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

TEST(ReplacingFile, ReplacesWholeFilesKeepingModeAndLinksAndLeavesNothingBeside) {
  fixtures::temp_working_folder here("replacing_file");
  const fs::path folder = fs::current_path();
  put("old.bin", std::string(300000, 'o'));
  ::chmod("old.bin", 0640);
  put("target.bin", "linked");
  fs::create_symlink("target.bin", "link.bin");

  // Larger than the buffer and written piece by piece; a file that shrinks; a new file;
  // a link, which must still be one afterwards.
  const std::string big = random_bytes(200000, 11);
  replacing_file file("old.bin");
  for (std::size_t i = 0; i < big.size(); i += 7000) file.out() << big.substr(i, 7000);
  EXPECT_TRUE(file.commit()) << file.error();
  EXPECT_TRUE(file.error().empty());
  EXPECT_EQ(slurp("old.bin"), big);
  EXPECT_EQ(fs::status("old.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  EXPECT_TRUE(replace_file_contents("new.bin", "fresh\n"));
  EXPECT_EQ(slurp("new.bin"), "fresh\n");
  EXPECT_TRUE(replace_file_contents("link.bin", "through the link"));
  EXPECT_TRUE(fs::is_symlink("link.bin"));
  EXPECT_EQ(slurp("target.bin"), "through the link");

  // Two writers of one target at once get temporary files of their own; the last
  // commit wins.
  replacing_file a("new.bin"), b("new.bin");
  a.out() << "first";
  b.out() << "second";
  EXPECT_TRUE(a.commit());
  EXPECT_TRUE(b.commit());
  EXPECT_EQ(slurp("new.bin"), "second");

  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.bin", "new.bin", "old.bin", "target.bin"}));
}

TEST(ReplacingFile, FailureOnAFullDiskOrMissingFolderLeavesTheOldFileAndNoTemporary) {
  fixtures::small_disk disk("replacing_file_full", 256 * 1024);
  const fs::path folder = disk.folder();
  const std::string old_bytes = random_bytes(100000, 7);
  put(folder / "drawing.graph", old_bytes);
  ASSERT_EQ(slurp(folder / "drawing.graph"), old_bytes);
  disk.fill();

  struct failing_case {
    const char* name;      // below the small disk's folder
    std::size_t size;      // bytes written
    bool dropped_object;   // destroyed without commit instead of committed
  };
  const failing_case cases[] = {
      {"drawing.graph", 150000, false},  // overwrite: more than the old file held
      {"drawing.graph", 10, false},      // a few bytes, left in the buffer until the commit
      {"drawing.graph", 150000, true},   // a writer given up half way
      {"result.svg", 5000, false},       // a new file on the full disk
      {"no_such_folder/result.svg", 10, false},
  };
  for (const failing_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder / c.name).string();
    {
      replacing_file file(path);
      file.out() << random_bytes(c.size, 3);
      if (!c.dropped_object) {
        EXPECT_FALSE(file.commit());
        EXPECT_FALSE(file.error().empty());
      }
    }
    EXPECT_EQ(slurp(folder / "drawing.graph"), old_bytes);
    EXPECT_FALSE(fs::exists(folder / "result.svg"));
    // Nothing but the old file (and the filler of the tmpfs) is left.
    std::vector<std::string> left = names_in(folder);
    left.erase(std::remove(left.begin(), left.end(), ".filler"), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"drawing.graph"});
  }

  std::string why;
  EXPECT_FALSE(replace_file_contents((folder / "drawing.graph").string(), std::string(5000, 'n'), &why));
  EXPECT_NE(why.find(disk.mounted() ? "No space left on device" : "File too large"), std::string::npos) << why;

  // With the room back the same save succeeds.
  disk.empty();
  EXPECT_TRUE(replace_file_contents((folder / "drawing.graph").string(), "saved", &why)) << why;
  EXPECT_EQ(slurp(folder / "drawing.graph"), "saved");
}

// A link, or a chain of them, to a file that may not exist yet: the file at the end is
// written (a relative link counts from the link's own folder) and every link stays as it
// was. A link that cannot be followed fails the save with its reason.
TEST(ReplacingFile, WritesThroughLinksToFilesNotThereYetAndNeverReplacesALink) {
  fixtures::temp_working_folder here("replacing_file_links");
  const fs::path folder = fs::current_path();
  fs::create_directory("sub");

  struct link_case {
    const char* path;                                         // saved through
    std::vector<std::pair<std::string, std::string>> links;   // link, its text ("@" = the folder)
    const char* written;                                      // the file written; null: the save fails
    const char* why;                                          // the reason of a failure
  };
  const link_case cases[] = {
      {"absolute.svg", {{"absolute.svg", "@/sub/absolute_target.svg"}}, "sub/absolute_target.svg", ""},
      {"relative.svg", {{"relative.svg", "sub/relative_target.svg"}}, "sub/relative_target.svg", ""},
      {"sub/up.svg", {{"sub/up.svg", "../up_target.svg"}}, "up_target.svg", ""},
      {"chain.svg", {{"chain.svg", "sub/chain.svg"}, {"sub/chain.svg", "../chain_target.svg"}}, "chain_target.svg", ""},
      {"self.svg", {{"self.svg", "self.svg"}}, nullptr, "Too many levels of symbolic links"},
      {"loop.svg", {{"loop.svg", "sub/loop.svg"}, {"sub/loop.svg", "../loop.svg"}}, nullptr,
       "Too many levels of symbolic links"},
      {"lost.svg", {{"lost.svg", "no_folder/lost_target.svg"}}, nullptr, "No such file or directory"},
  };
  auto text_of = [&](const std::string& text) { return text[0] == '@' ? folder.string() + text.substr(1) : text; };
  std::vector<std::string> expected_names{"sub"};
  for (const link_case& c : cases) {
    for (const auto& [link, text] : c.links) {
      fs::create_symlink(text_of(text), link);
      expected_names.push_back(link);
    }
    if (c.written) expected_names.push_back(c.written);
  }
  std::sort(expected_names.begin(), expected_names.end());

  for (const link_case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    const std::string bytes = std::string("through ") + c.path;
    EXPECT_EQ(replace_file_contents(c.path, bytes, &why), c.written != nullptr) << why;
    if (c.written) {
      EXPECT_EQ(slurp(c.written), bytes);
    } else {
      EXPECT_EQ(why, c.why);
    }
    for (const auto& [link, text] : c.links) {
      ASSERT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link).string(), text_of(text)) << link;
    }
  }
  // Nothing else: no folder made, no temporary file left.
  EXPECT_EQ(names_below(folder), expected_names);

  // A second save through a link finds its file there and replaces it.
  EXPECT_TRUE(replace_file_contents("chain.svg", "again"));
  EXPECT_EQ(slurp("chain_target.svg"), "again");
  EXPECT_TRUE(fs::is_symlink("chain.svg"));
}

// A save removes what a killed writer of the same file left beside it (".NAME.PID-N.tmp",
// PID a process that has ended), and nothing else: the temporary files of a process that
// still runs, or that another writer holds (one on another machine, whose process id says
// nothing here), and those of other files stay.
TEST(ReplacingFile, ASaveRemovesTheTemporaryFilesThatEndedWritersOfThatFileLeft) {
  fixtures::temp_working_folder here("replacing_file_stale");
  const fs::path folder = fs::current_path();
  fs::create_directory("sub");
  fs::create_symlink("sub/linked.svg", "link.svg");
  const running_process running;
  ASSERT_GT(running.pid, 0);
  const std::string ended = std::to_string(ended_process());
  const std::string alive = std::to_string(running.pid);
  const std::string self = std::to_string(::getpid());

  struct left_file {
    std::string name;  // below the folder
    bool removed;      // by the saves of 0.svg and link.svg
  };
  const std::vector<left_file> left = {
      {".0.svg." + ended + "-0.tmp", true},
      {".0.svg." + ended + "-17.tmp", true},
      {"sub/.linked.svg." + ended + "-2.tmp", true},  // beside the file a link points to
      {".0.svg." + alive + "-0.tmp", false},
      {".0.svg." + self + "-99.tmp", false},
      {".0.svg." + ended + "-3.tmp", false},  // held open and locked below
      {".10000.svg." + ended + "-0.tmp", false},
      {".0.svg.1." + ended + "-0.tmp", false},
      {"0.svg." + ended + "-0.tmp", false},
      {".0.svg." + ended + ".tmp", false},
      {".0.svg." + ended + "-0.tmp.old", false},
      {".0.svg.0" + ended + "-0.tmp", false},
      {".0.svg.-" + ended + "-0.tmp", false},
      {"sub/.0.svg." + ended + "-0.tmp", false},
  };
  for (const left_file& f : left) put(f.name, "left");
  const int held = ::open((".0.svg." + ended + "-3.tmp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // Named as a temporary file, but a link or a folder: not one.
  fs::create_symlink("0.svg", ".0.svg." + ended + "-4.tmp");
  fs::create_directory(".0.svg." + ended + "-5.tmp");

  EXPECT_TRUE(replace_file_contents("0.svg", "saved"));
  EXPECT_TRUE(replace_file_contents("link.svg", "saved"));
  ::close(held);
  for (const left_file& f : left) EXPECT_EQ(fs::exists(f.name), !f.removed) << f.name;
  EXPECT_TRUE(fs::is_symlink(".0.svg." + ended + "-4.tmp"));
  EXPECT_TRUE(fs::is_directory(".0.svg." + ended + "-5.tmp"));
  EXPECT_EQ(slurp("0.svg"), "saved");
  EXPECT_EQ(slurp("sub/linked.svg"), "saved");
}

// Renaming needs only the folder's permission: as a user who may write the folder, a
// file that user may not write must still not be replaced. Root may, as it may write it.
TEST(ReplacingFile, ReplacesOnlyFilesTheUserMayWriteAndKeepsTheirOwner) {
  if (!fixtures::can_act_as_other_user()) GTEST_SKIP() << "only root can set up another user's files";
  fixtures::temp_working_folder here("replacing_file_owner");
  const fs::path folder = fs::current_path();
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const uid_t nobody = fixtures::unprivileged_uid;
  const gid_t nogroup = fixtures::unprivileged_gid;

  struct owner_case {
    const char* name;
    bool exists;     // false: a new file
    bool link;       // name is a link to ".target_<name>", which has owner and mode
    uid_t owner;
    mode_t mode;
    bool replaced;   // by the unprivileged user
  };
  const owner_case cases[] = {
      {"root_444.svg", true, false, 0, 0444, false},
      {"root_644.svg", true, false, 0, 0644, false},
      {"own_444.svg", true, false, nobody, 0444, false},
      {"own_644.svg", true, false, nobody, 0644, true},
      {"root_666.svg", true, false, 0, 0666, true},  // anyone may write it
      {"link_root_644.svg", true, true, 0, 0644, false},
      {"link_own_644.svg", true, true, nobody, 0644, true},
      {"new.svg", false, false, 0, 0, true},
  };
  auto file_of = [](const owner_case& c) { return c.link ? std::string(".target_") + c.name : std::string(c.name); };
  std::vector<std::string> expected_names;
  for (const owner_case& c : cases) {
    expected_names.push_back(c.name);
    if (!c.exists) continue;
    put(file_of(c), std::string("old ") + c.name);
    fixtures::give_to(file_of(c), c.owner, c.owner == 0 ? 0 : nogroup);
    ASSERT_EQ(::chmod(file_of(c).c_str(), c.mode), 0);
    if (c.link) {
      fs::create_symlink(file_of(c), c.name);
      expected_names.push_back(file_of(c));
    }
  }
  std::sort(expected_names.begin(), expected_names.end());

  // One line per case: name, 1 or 0, the reason.
  const std::string lines = fixtures::as_unprivileged_user([&] {
    std::string out;
    for (const owner_case& c : cases) {
      std::string why;
      const bool written = replace_file_contents(c.name, std::string("new ") + c.name, &why);
      out += std::string(c.name) + "\t" + (written ? "1" : "0") + "\t" + why + "\n";
    }
    return out;
  });
  for (const owner_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refused = std::string(c.name) + "\t0\tPermission denied\n";
    const std::string written = std::string(c.name) + "\t1\t\n";
    EXPECT_NE(lines.find(c.replaced ? written : refused), std::string::npos) << lines;
    EXPECT_EQ(slurp(c.name), std::string(c.replaced ? "new " : "old ") + c.name);
    EXPECT_EQ(fs::is_symlink(c.name), c.link);
    struct stat st;
    ASSERT_EQ(::stat(c.name, &st), 0);
    if (c.exists) {
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    if (!c.replaced) {
      EXPECT_EQ(st.st_uid, c.owner);
    }
  }
  EXPECT_EQ(names_in(folder), expected_names);  // no temporary file left

  // Root replaces a read-only file of another user; it stays that user's.
  std::string why;
  EXPECT_TRUE(replace_file_contents("own_444.svg", "by root", &why)) << why;
  EXPECT_EQ(slurp("own_444.svg"), "by root");
  struct stat st;
  ASSERT_EQ(::stat("own_444.svg", &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_gid, nogroup);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// In a folder everyone may write, with the sticky bit (/tmp), a link one user made must
// not make another user's save write where the link points: such a link is followed only
// when the saving user or the folder's owner made it, as the system's own open does.
TEST(ReplacingFile, FollowsALinkInASharedFolderOnlyWhenTheSaverOrTheFolderOwnerMadeIt) {
  if (!fixtures::can_act_as_other_user()) GTEST_SKIP() << "only root can set up another user's files";
  fixtures::temp_working_folder here("replacing_file_shared");
  const uid_t nobody = fixtures::unprivileged_uid;
  const gid_t nogroup = fixtures::unprivileged_gid;
  put("kept.svg", "kept");

  struct shared_case {
    const char* folder;   // made with mode 1777 (or 0777 when not sticky)
    uid_t folder_owner;
    bool sticky;
    uid_t link_owner;
    const char* target;   // relative to the working folder; "kept.svg" exists
    bool followed;        // by root's save
  };
  const shared_case cases[] = {
      {"tmp_a", 0, true, nobody, "new_a.svg", false},
      {"tmp_b", 0, true, nobody, "kept.svg", false},
      {"tmp_c", 0, true, 0, "new_c.svg", true},
      {"tmp_d", nobody, true, nobody, "new_d.svg", true},
      {"open_e", 0, false, nobody, "new_e.svg", true},
  };
  for (const shared_case& c : cases) {
    SCOPED_TRACE(c.folder);
    fs::create_directory(c.folder);
    fixtures::give_to(c.folder, c.folder_owner, c.folder_owner == 0 ? 0 : nogroup);
    ASSERT_EQ(::chmod(c.folder, c.sticky ? 01777 : 0777), 0);
    const std::string link = std::string(c.folder) + "/result.svg";
    fs::create_symlink(std::string("../") + c.target, link);
    fixtures::give_to(link, c.link_owner, c.link_owner == 0 ? 0 : nogroup);

    std::string why;
    EXPECT_EQ(replace_file_contents(link, "saved", &why), c.followed) << why;
    EXPECT_EQ(why, c.followed ? "" : "Permission denied");
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.followed) {
      EXPECT_EQ(slurp(c.target), "saved");
    } else if (std::string(c.target) == "kept.svg") {
      EXPECT_EQ(slurp(c.target), "kept");
    } else {
      EXPECT_FALSE(fs::exists(c.target));
    }
    EXPECT_EQ(names_in(c.folder), std::vector<std::string>{"result.svg"});
  }
}

// A pseudo-terminal in raw mode: what is written to its device (slave) is read back
// from the master unchanged.
struct raw_terminal {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::string device;
  raw_terminal() {
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    device = ::ptsname(master);
    const int slave = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode;
    if (slave >= 0 && ::tcgetattr(slave, &mode) == 0) {
      ::cfmakeraw(&mode);
      ::tcsetattr(slave, TCSANOW, &mode);
    }
    if (slave >= 0) ::close(slave);
  }
  ~raw_terminal() {
    if (master >= 0) ::close(master);
  }
  // What arrived so far, waiting a little for the first bytes.
  std::string received() const {
    std::string bytes;
    char buffer[4096];
    for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, bytes.empty() ? 2000 : 50) > 0;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
};

// A node bound as a Unix socket; false when it could not be made.
bool make_socket_node(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

// The kind and device number of what is at path itself (links not followed).
std::pair<mode_t, dev_t> node_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_mode & S_IFMT, st.st_rdev};
}

// A save that meets what is no regular file, at its path or at the end of its links,
// never puts a regular file in its place: a character device is written where it is,
// the rest is refused with the reason and not opened (a FIFO without a reader would wait
// for one). /dev/null itself is never saved over: its double is made here (root), and
// only a user who could not replace /dev/null links to it.
TEST(ReplacingFile, WritesACharacterDeviceInPlaceAndRefusesAFifoOrOtherNodes) {
  fixtures::temp_working_folder here("replacing_file_nodes");
  const fs::path folder = fs::current_path();
  const raw_terminal terminal;
  ASSERT_FALSE(terminal.device.empty()) << "no pseudo-terminal: " << std::strerror(errno);
  const bool made_null = ::mknod("null", S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  if (!made_null) {
    ASSERT_NE(::geteuid(), 0u) << "root could replace /dev/null: " << std::strerror(errno);
    fs::create_symlink("/dev/null", "null");
  }
  const bool made_disk = ::mknod("disk", S_IFBLK | 0600, ::makedev(7, 0)) == 0;
  ASSERT_EQ(::mkfifo("pipe", 0666), 0) << std::strerror(errno);
  ASSERT_TRUE(make_socket_node("socket")) << std::strerror(errno);
  fs::create_directory("folder");
  // A reader on the FIFO, so that a writer that opened it anyway would not wait forever.
  const int pipe_reader = ::open("pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe_reader, 0);

  const std::string fifo = "Is a FIFO (named pipe), not a regular file";
  struct node_case {
    std::string path;    // saved through; links made below
    std::string link;    // what it links to, "" for the node itself
    std::string node;    // the node it reaches
    const char* why;     // "" when written in place
  };
  std::vector<node_case> cases = {
      {"null", "", "null", ""},
      {"abs_null.svg", (folder / "null").string(), "null", ""},
      {"rel_null.svg", "null", "null", ""},
      {"terminal.svg", terminal.device, terminal.device, ""},
      {"pipe", "", "pipe", fifo.c_str()},
      {"abs_pipe.svg", (folder / "pipe").string(), "pipe", fifo.c_str()},
      {"sub_pipe.svg", "sub/../pipe", "pipe", fifo.c_str()},
      {"socket", "", "socket", "Is a socket, not a regular file"},
      {"rel_socket.svg", "socket", "socket", "Is a socket, not a regular file"},
      {"folder", "", "folder", "Is a directory"},
  };
  if (made_disk) cases.push_back({"rel_disk.svg", "disk", "disk", "Is a block device, not a regular file"});
  fs::create_directory("sub");
  std::vector<std::pair<mode_t, dev_t>> nodes;
  for (const node_case& c : cases) {
    if (!c.link.empty()) fs::create_symlink(c.link, c.path);
    nodes.push_back(node_of(c.node));
  }
  const std::vector<std::string> names_before = names_in(folder);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const node_case& c = cases[i];
    SCOPED_TRACE(c.path);
    std::string why;
    const std::string bytes = "saved through " + c.path + "\n";
    EXPECT_EQ(replace_file_contents(c.path, bytes, &why), *c.why == '\0') << why;
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(node_of(c.node), nodes[i]) << "replaced";
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(c.path));
      EXPECT_EQ(fs::read_symlink(c.path).string(), c.link);
    }
    if (c.node == terminal.device) {
      EXPECT_EQ(terminal.received(), bytes);
    }
  }
  char got = 0;
  EXPECT_LE(::read(pipe_reader, &got, 1), 0) << "the FIFO was written";
  ::close(pipe_reader);
  EXPECT_EQ(names_in(folder), names_before);  // no temporary file left, nothing made
}

// What is at path itself (links not followed): its kind, and which node it is.
std::tuple<mode_t, dev_t, ino_t> identity_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {0, 0, 0};
  return {st.st_mode & S_IFMT, st.st_dev, st.st_ino};
}

// The contents of the regular file at path; never opens anything else (a FIFO would wait).
std::string contents_if_regular(const std::string& path) {
  return std::get<0>(identity_of(path)) == S_IFREG ? slurp(path) : "(no regular file)";
}

// A node another process puts at the target while a save runs, either once the writer
// is made or in the moment between the writer's last look and its rename (there the
// node comes just before the writer's first rename call): it stays, the same node, and
// the save fails with its reason; the temporary file is gone. A regular file put there
// is replaced as the old one would have been, also where there was none at first.
TEST(ReplacingFile, ANodePutAtTheTargetWhileSavingStaysAndFailsTheSave) {
  fixtures::temp_working_folder here("replacing_file_late_nodes");
  const fs::path folder = fs::current_path();
  put("other.txt", "other");
  const bool may_make_devices = ::mknod("probe", S_IFCHR | 0666, ::makedev(1, 3)) == 0 && ::unlink("probe") == 0;

  struct node_kind {
    const char* name;
    std::function<bool(const char* path)> make;
    const char* why;  // "" when replaced
  };
  const node_kind kinds[] = {
      {"FIFO", [](const char* p) { return ::mkfifo(p, 0666) == 0; }, "Is a FIFO (named pipe), not a regular file"},
      {"folder", [](const char* p) { return ::mkdir(p, 0777) == 0; }, "Is a directory"},
      {"link", [](const char* p) { return ::symlink("other.txt", p) == 0; }, "Is not a regular file"},
      {"socket", make_socket_node, "Is a socket, not a regular file"},
      {"device", [](const char* p) { return ::mknod(p, S_IFCHR | 0666, ::makedev(1, 3)) == 0; },
       "Is a character device, not a regular file"},
      {"file", [](const char* p) { put(p, "meanwhile"); return true; }, ""},
  };
  const char* target = "target.svg";
  for (const node_kind& kind : kinds) {
    if (std::string(kind.name) == "device" && !may_make_devices) continue;
    for (const bool existed : {false, true}) {
      for (const bool at_rename : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (existed ? " over the old file" : " where there was none") +
                     (at_rename ? ", at the rename" : ", once the writer is made"));
        fs::remove_all(target);
        if (existed) put(target, "old");
        std::tuple<mode_t, dev_t, ino_t> made{};
        auto put_node = [&] {
          (void)::unlink(target);
          EXPECT_TRUE(kind.make(target)) << std::strerror(errno);
          made = identity_of(target);
        };
        int renames = 0;
        replacing_file file(target);
        file.out() << "new";
        if (at_rename) {
          call_watch::before_rename = [&](const char*, unsigned) {
            if (renames++ == 0) put_node();
          };
        } else {
          put_node();
        }
        const bool written = file.commit();
        call_watch::before_rename = nullptr;
        EXPECT_EQ(written, *kind.why == '\0');
        EXPECT_EQ(file.error(), kind.why);
        EXPECT_FALSE(file.disk_changed());
        if (written) {
          EXPECT_EQ(contents_if_regular(target), "new");
        } else {
          EXPECT_EQ(identity_of(target), made) << "replaced";
        }
        if (at_rename) {
          EXPECT_GE(renames, 1) << "the writer did not rename";
        }
        EXPECT_EQ(contents_if_regular("other.txt"), "other");
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"other.txt", target}));  // no temporary left
      }
    }
  }
}

// A writer that found a node in its file's place swaps the two back. Should another
// writer put its file at the target between the two swaps, that file is not lost: it
// stays at the target, and the node stays under the temporary file's name.
TEST(ReplacingFile, AnotherWritersFileThatCameBetweenTheSwapsStaysAtTheTarget) {
  fixtures::temp_working_folder here("replacing_file_swap_race");
  put("target.svg", "old");
  replacing_file file("target.svg");
  file.out() << "new";
  std::tuple<mode_t, dev_t, ino_t> fifo{};
  int renames = 0;
  call_watch::before_rename = [&](const char*, unsigned) {
    if (++renames == 1) {
      (void)::unlink("target.svg");
      EXPECT_EQ(::mkfifo("target.svg", 0666), 0);
      fifo = identity_of("target.svg");
    } else if (renames == 2) {
      put("other.svg", "the other writer's");
      EXPECT_EQ(::renameat(AT_FDCWD, "other.svg", AT_FDCWD, "target.svg"), 0);
    }
  };
  const bool written = file.commit();
  call_watch::before_rename = nullptr;
  EXPECT_FALSE(written);
  const std::vector<std::string> names = names_in(fs::current_path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(file.error(),
            "Is a FIFO (named pipe), not a regular file, and it could not be put back (another file came there "
            "meanwhile): target.svg now holds another file and the FIFO is at " + names[0]);
  EXPECT_TRUE(file.disk_changed());
  EXPECT_EQ(contents_if_regular("target.svg"), "the other writer's");
  EXPECT_EQ(names[0].rfind(".target.svg.", 0), 0u) << names[0];
  EXPECT_EQ(identity_of(names[0]), fifo);
}

// The swap that puts a refused node back may fail, or find a name changed meanwhile. The
// node goes back where nothing would be replaced; otherwise it is neither removed nor
// replaced, and the save fails saying where each now is, never as if nothing changed.
TEST(ReplacingFile, ANodeThatCannotBePutBackIsKeptAndTheSaveSaysWhereEachIs) {
  fixtures::temp_working_folder here("replacing_file_swap_back");
  const std::string fifo = "Is a FIFO (named pipe), not a regular file";
  const auto fail_swap_back = [](int rename, const std::string&) {
    if (rename == 2) call_watch::next_renameat2_fails_with = EIO;
  };
  // Between the two swaps the target holds the new file and `temporary` the node.
  struct swap_back_case {
    const char* name;
    bool folder;  // the node is a folder, else a FIFO
    // Called before the writer's second rename, the swap back, and each one after.
    std::function<void(int rename, const std::string& temporary)> between;
    std::string error;  // "<tmp>" stands for the temporary file's name
    const char* at_target;     // "node", or the regular file's contents
    const char* at_temporary;  // "node", "" (nothing), or the regular file's contents
    bool changed;
  };
  const swap_back_case cases[] = {
      {"the swap back fails", false, fail_swap_back,
       fifo + ", and it could not be put back (Input/output error): target.svg now holds the new file and the "
              "FIFO is at <tmp>",
       "new", "node", true},
      {"a folder's swap back fails", true, fail_swap_back,
       "Is a directory, and it could not be put back (Input/output error): target.svg now holds the new file "
       "and the folder is at <tmp>",
       "new", "node", true},
      {"the node is removed meanwhile", false, 
       [](int rename, const std::string& temporary) {
         if (rename == 2) ::unlink(temporary.c_str());
       },
       fifo + ", and it could not be put back (No such file or directory): target.svg now holds the new file "
              "and the FIFO, moved to <tmp>, is no longer there",
       "new", "", true},
      {"the new file is removed meanwhile", false, 
       [](int rename, const std::string&) {
         if (rename == 2) ::unlink("target.svg");
       },
       fifo,
       "node", "", false},
      {"another writer's file comes and cannot go back", false,
       [](int rename, const std::string&) {
         if (rename == 2) {
           put("other.svg", "the other writer's");
           EXPECT_EQ(::renameat(AT_FDCWD, "other.svg", AT_FDCWD, "target.svg"), 0);
         } else if (rename == 3) {  // that file's way back
           call_watch::next_renameat2_fails_with = EIO;
         }
       },
       fifo + ", and another file that came to target.svg meanwhile could not be put back there (Input/output "
              "error): it is at <tmp>",
       "node", "the other writer's", true},
  };
  for (const swap_back_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : names_in(fs::current_path())) fs::remove_all(name);
    put("target.svg", "old");
    replacing_file file("target.svg");
    file.out() << "new";
    std::tuple<mode_t, dev_t, ino_t> node{};
    std::string temporary;
    int renames = 0;
    call_watch::before_rename = [&](const char* from, unsigned) {
      if (++renames == 1) {
        temporary = from;
        (void)::unlink("target.svg");
        EXPECT_EQ(c.folder ? ::mkdir("target.svg", 0777) : ::mkfifo("target.svg", 0666), 0);
        node = identity_of("target.svg");
      } else {
        c.between(renames, temporary);
      }
    };
    const bool written = file.commit();
    call_watch::before_rename = nullptr;
    call_watch::next_renameat2_fails_with = 0;

    EXPECT_FALSE(written);
    std::string error = c.error;
    const std::size_t at = error.find("<tmp>");
    if (at != std::string::npos) error.replace(at, 5, temporary);
    EXPECT_EQ(file.error(), error);
    EXPECT_EQ(file.disk_changed(), c.changed);
    auto holds = [&](const std::string& name, const std::string& what) {
      if (what == "node") {
        EXPECT_EQ(identity_of(name), node) << name << " does not hold the node";
      } else if (what.empty()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << name;
      } else {
        EXPECT_EQ(contents_if_regular(name), what) << name;
      }
    };
    holds("target.svg", c.at_target);
    holds(temporary, c.at_temporary);
    std::vector<std::string> left{"target.svg"};
    if (*c.at_temporary) left.push_back(temporary);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(fs::current_path()), left);
  }
}

// A writer killed once its file is in place, before the old one is removed, leaves the old
// file under its temporary name; killed between a node's two swaps, the node. The next
// save removes the old file, whose contents were replaced already, and leaves the node.
TEST(ReplacingFile, WhatAWriterKilledAfterTheSwapLeavesIsTheOldFileOrTheNode) {
  fixtures::temp_working_folder here("replacing_file_killed_after_swap");
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "killed between a FIFO's two swaps" : "killed before the old file is removed");
    for (const std::string& name : names_in(fs::current_path())) fs::remove_all(name);
    put("target.svg", "old");
    const pid_t writer = ::fork();
    if (writer == 0) {
      int renames = 0;
      replacing_file file("target.svg");
      file.out() << "new";
      if (fifo) {
        call_watch::before_rename = [&](const char*, unsigned) {
          if (++renames > 1) ::raise(SIGKILL);
          (void)::unlink("target.svg");
          (void)::mkfifo("target.svg", 0666);
        };
      } else {
        call_watch::before_unlink = [](const char*) { ::raise(SIGKILL); };
      }
      (void)file.commit();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed at that moment";
    std::vector<std::string> names = names_in(fs::current_path());
    ASSERT_EQ(names.size(), 2u);
    const std::string left = names[0];
    EXPECT_EQ(left.rfind(".target.svg." + std::to_string(writer) + "-", 0), 0u) << left;
    EXPECT_EQ(contents_if_regular("target.svg"), "new");
    if (fifo) {
      EXPECT_EQ(std::get<0>(identity_of(left)), static_cast<mode_t>(S_IFIFO));
    } else {
      EXPECT_EQ(contents_if_regular(left), "old");
    }

    std::string why;
    EXPECT_TRUE(replace_file_contents("target.svg", "newer", &why)) << why;
    EXPECT_EQ(contents_if_regular("target.svg"), "newer");
    names = fifo ? std::vector<std::string>{left, "target.svg"} : std::vector<std::string>{"target.svg"};
    EXPECT_EQ(names_in(fs::current_path()), names);
  }
}

// Once swapped out, the old file lies unlocked under the temporary file's name until the
// writer removes it: a writer that cannot see this process (another machine, another PID
// namespace) may take it for a dead writer's and remove it first. That costs nothing:
// the new file is in place and still locked, and the save succeeds.
TEST(ReplacingFile, TheOldFileRemovedByAnotherWriterAfterTheSwapCostsNothing) {
  fixtures::temp_working_folder here("replacing_file_old_taken");
  put("target.svg", "old");
  std::string taken;
  bool new_file_locked = false;
  call_watch::before_unlink = [&](const char* name) {
    if (!taken.empty()) return;
    // The stale temporary file's probe of another writer.
    const int old_file = ::open(name, O_WRONLY | O_CLOEXEC);
    if (old_file < 0 || ::flock(old_file, LOCK_EX | LOCK_NB) != 0) return;
    taken = slurp(name);
    EXPECT_EQ(::unlinkat(AT_FDCWD, name, 0), 0);
    ::close(old_file);
    const int new_file = ::open("target.svg", O_WRONLY | O_CLOEXEC);
    new_file_locked = new_file >= 0 && ::flock(new_file, LOCK_EX | LOCK_NB) != 0;
    if (new_file >= 0) ::close(new_file);
  };
  std::string why;
  const bool written = replace_file_contents("target.svg", "new", &why);
  call_watch::before_unlink = nullptr;
  EXPECT_TRUE(written) << why;
  EXPECT_EQ(taken, "old");
  EXPECT_TRUE(new_file_locked);
  EXPECT_EQ(slurp("target.svg"), "new");
  EXPECT_EQ(names_in(fs::current_path()), std::vector<std::string>{"target.svg"});
}

// A file system that cannot exchange two names (some network ones) says so with EINVAL,
// ENOSYS or EOPNOTSUPP: the file is then renamed into place plainly. Any other failure
// fails the save.
TEST(ReplacingFile, RenamesPlainlyWhereTheFileSystemCannotSwap) {
  fixtures::temp_working_folder here("replacing_file_no_swap");
  const struct {
    int error;
    bool written;
  } cases[] = {{EINVAL, true}, {ENOSYS, true}, {EOPNOTSUPP, true}, {EPERM, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    fs::remove("new.svg");
    put("old.svg", "old");
    call_watch::renameat2_fails_with = c.error;
    std::string why_old, why_new;
    const bool replaced = replace_file_contents("old.svg", "new", &why_old);
    const bool created = replace_file_contents("new.svg", "new", &why_new);
    call_watch::renameat2_fails_with = 0;
    EXPECT_EQ(replaced, c.written);
    EXPECT_EQ(created, c.written);
    EXPECT_EQ(why_old, c.written ? "" : std::strerror(c.error));
    EXPECT_EQ(why_new, why_old);
    EXPECT_EQ(slurp("old.svg"), c.written ? "new" : "old");
    const std::vector<std::string> left = c.written ? std::vector<std::string>{"new.svg", "old.svg"}
                                                    : std::vector<std::string>{"old.svg"};
    EXPECT_EQ(names_in(fs::current_path()), left);
  }
}

// Any writer that meets a saved temporary file unlocked may take it for one a killed
// writer left: it is locked from its creation until it is in place.
TEST(ReplacingFile, TheTemporaryFileStaysLockedUntilItIsInPlace) {
  fixtures::temp_working_folder here("replacing_file_lock");
  int tried = 0;
  std::string why_not;
  call_watch::before_rename = [&](const char* from, unsigned) {
    ++tried;
    // Another open file description, as another process's probe has.
    const int fd = ::open(from, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      why_not = std::strerror(errno);
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) why_not = "the lock was free";
    ::close(fd);
  };
  // A new file, then one put in place over the old.
  const bool created = replace_file_contents("drawing.graph", "new");
  const bool replaced = replace_file_contents("drawing.graph", "newer");
  call_watch::before_rename = nullptr;
  EXPECT_TRUE(created);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(tried, 2);
  EXPECT_EQ(why_not, "");
  EXPECT_EQ(slurp("drawing.graph"), "newer");
}

// Over NFS an exclusive flock needs a descriptor open for writing: the writer's own lock
// and the probe of a left temporary file take theirs so, and a killed writer's file is
// still removed there, a held one still kept.
TEST(ReplacingFile, LocksAndProbesOnDescriptorsOpenForWritingAsNfsNeeds) {
  fixtures::temp_working_folder here("replacing_file_nfs");
  const std::string ended = std::to_string(ended_process());
  const std::string left = ".0.svg." + ended + "-0.tmp";
  const std::string held = ".0.svg." + ended + "-1.tmp";
  put(left, "left");
  put(held, "held");
  const int holder = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  call_watch::like_nfs = true;
  call_watch::recording = true;
  call_watch::exclusive_modes.clear();
  const bool written = replace_file_contents("0.svg", "saved");
  call_watch::like_nfs = false;
  call_watch::recording = false;
  ::close(holder);

  EXPECT_TRUE(written);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(held));
  // The two probes and the writer's own lock.
  EXPECT_EQ(call_watch::exclusive_modes, (std::vector<int>{O_WRONLY, O_WRONLY, O_WRONLY}));
  EXPECT_EQ(slurp("0.svg"), "saved");
}

// The smallest process id above 1 that no process here has, or 0.
pid_t free_low_process_id() {
  for (pid_t p = 2; p < 1000; ++p)
    if (::kill(p, 0) != 0 && errno == ESRCH) return p;
  return 0;
}

// In a new PID namespace, the process that gets `id` there runs `work` and exits with its
// status; the others end at once. Run in the first child of the namespace (its id 1).
[[noreturn]] void run_as_process_id(pid_t id, const std::function<int()>& work) {
  for (;;) {
    const pid_t child = ::fork();
    if (child < 0) ::_exit(120);
    if (child == 0) ::_exit(::getpid() == id ? work() : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (child == id) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 121);
    if (child > id) ::_exit(122);
  }
}

// A writer in another PID namespace that shares the folder, its process id one that no
// process here has: a save of the same file here, while that writer renames its file into
// place, must not take its temporary file for a dead writer's.
TEST(ReplacingFile, AWriterInAnotherPidNamespaceKeepsItsTemporaryFileToTheEnd) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make a PID namespace";
  const pid_t id = free_low_process_id();
  if (id == 0) GTEST_SKIP() << "no low process id is free here";
  fixtures::temp_working_folder here("replacing_file_pid_namespace");
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);

  const pid_t outer = ::fork();
  ASSERT_GE(outer, 0);
  if (outer == 0) {
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(123);
    const pid_t first = ::fork();
    if (first < 0) ::_exit(120);
    if (first == 0) {
      run_as_process_id(id, [&] {
        // Stops before its first rename until the save here is done.
        bool stopped = false;
        call_watch::before_rename = [&](const char*, unsigned) {
          if (std::exchange(stopped, true)) return;
          char c = 'r';
          if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(124);
        };
        return replace_file_contents("shared.svg", "from the other namespace") ? 0 : 1;
      });
    }
    int status = 0;
    ::waitpid(first, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }

  // The writer's ends only: a writer that ends early closes the pipe.
  ::close(ready[1]);
  ::close(go[0]);
  pollfd p{ready[0], POLLIN, 0};
  char c = 0;
  const bool stopped = ::poll(&p, 1, 20000) == 1 && ::read(ready[0], &c, 1) == 1;
  std::vector<std::string> during;
  bool written_here = false;
  if (stopped) {
    during = names_in(fs::current_path());
    written_here = replace_file_contents("shared.svg", "from here");
  }
  c = 'g';
  if (stopped) {
    EXPECT_EQ(::write(go[1], &c, 1), 1);
  }
  ::close(go[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(outer, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 123) GTEST_SKIP() << "no PID namespace here";
  ASSERT_TRUE(stopped) << "the writer in the namespace did not reach its rename, status " << status;

  // The other writer's file, named by its process id there, which runs nowhere here.
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].rfind(".shared.svg." + std::to_string(id) + "-", 0), 0u) << during[0];
  EXPECT_TRUE(written_here);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer failed, status " << status;
  EXPECT_EQ(slurp("shared.svg"), "from the other namespace");
  EXPECT_EQ(names_in(fs::current_path()), std::vector<std::string>{"shared.svg"});
}

}  // namespace
