#include "io/replacing_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/other_user.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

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

}  // namespace
