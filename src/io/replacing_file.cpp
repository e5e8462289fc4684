#include "io/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <streambuf>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Output buffer over a file descriptor that keeps the first write error.
class fd_buffer : public std::streambuf {
 public:
  fd_buffer(int fd, std::string& error) : fd_(fd), error_(error) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= epptr() - pptr()) {
      std::memcpy(pptr(), s, static_cast<std::size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    // A large block goes straight to the file after what is buffered.
    if (!drain() || !write_all(s, static_cast<std::size_t>(n))) return 0;
    return n;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    return write_all(buffer_, n);
  }

  bool write_all(const char* s, std::size_t n) {
    if (fd_ < 0 || !error_.empty()) return false;
    while (n > 0) {
      const ssize_t w = ::write(fd_, s, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write of 0 bytes makes no progress: treat it as a full disk.
        error_ = std::strerror(w < 0 ? errno : ENOSPC);
        return false;
      }
      s += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  int fd_;
  std::string& error_;
  char buffer_[1 << 16];
};

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_or_here(const std::string& path) {
  const std::string folder = folder_of(path);
  return folder.empty() ? "." : folder;
}

bool read_link(const std::string& link, std::string& text, std::string& error) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), &buffer[0], buffer.size());
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      text = buffer.substr(0, static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// In a folder everyone may write that has the sticky bit (/tmp), a link another user made
// could send the save anywhere that user chose; the system's own open follows such a link
// only for the user who made it or the folder's owner, and so does a save.
bool may_follow(const std::string& link, const struct stat& link_status, std::string& error) {
  struct stat folder;
  if (::stat(folder_or_here(link).c_str(), &folder) != 0) return true;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  if (!shared || link_status.st_uid == ::geteuid() || link_status.st_uid == folder.st_uid) return true;
  error = std::strerror(EACCES);
  return false;
}

// The name of a file reached through links, in its folder's real path, as messages show it.
std::string in_real_folder(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(folder_or_here(path).c_str(), resolved) == nullptr) return path;
  std::string name = resolved;
  if (name.back() != '/') name += '/';
  return name + name_of(path);
}

// The file a save through `path` writes: a symbolic link is followed to the end of its
// chain, which may not exist yet (a relative link counts from the link's own folder), so
// that every link stays a link. False with the reason, `target` left as it was, for a
// chain the system's own open would not follow either: a loop, too many links, another
// user's link in a shared folder.
bool follow_links(const std::string& path, std::string& target, std::string& error) {
  constexpr int most_links = 40;  // the system's own limit
  std::string at = path;
  for (int followed = 0; followed <= most_links; ++followed) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = followed > 0 ? in_real_folder(at) : at;
      return true;
    }
    if (followed == most_links) break;
    std::string text;
    if (!may_follow(at, st, error) || !read_link(at, text, error)) return false;
    at = text[0] == '/' ? text : folder_of(at) + text;
  }
  error = std::strerror(ELOOP);
  return false;
}

// ".NAME.PID-N.tmp", PID and N decimal without leading zeros, for the prefix ".NAME.":
// the name a writer of that file gives its temporary file, and nothing else.
bool temporary_name_of(const std::string& name, const std::string& prefix, pid_t& pid) {
  const std::string suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find('-');
  auto is_number = [](const std::string& digits) {
    return !digits.empty() && digits.size() <= 9 && (digits == "0" || digits[0] != '0') &&
           digits.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos || !is_number(middle.substr(0, dash)) || !is_number(middle.substr(dash + 1)))
    return false;
  pid = static_cast<pid_t>(std::stol(middle.substr(0, dash)));
  return pid > 0;
}

// A process id may be reused: a process that runs under it keeps the file, whatever it is.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// A writer holds a lock on its temporary file until it is in place; a writer on another
// machine sharing the folder, or in another PID namespace, whose process id says nothing
// here, keeps its file so. The probe opens the file for writing: over NFS flock(2) is
// done with fcntl locks, and an exclusive one needs a descriptor open for writing (one
// open for reading fails there, and the file stays). A file the user may not open for
// writing (a read-only target's mode) is probed for reading, as a local lock allows.
void remove_unless_held(int folder, const char* name) {
  // Only a regular file is opened: opening a device or a FIFO may do something of its own.
  struct stat named;
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  const int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = ::openat(folder, name, O_WRONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(folder, name, O_RDONLY | flags);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
    (void)::unlinkat(folder, name, 0);
  ::close(fd);
}

// What writers of `target` killed half way (kill -9, a power cut) left beside it: their
// temporary files, whose process no longer runs.
void remove_stale_temporaries(const std::string& target) {
  const std::string prefix = "." + name_of(target) + ".";
  // Closed also when a name's test runs out of memory half way.
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(folder_or_here(target).c_str()), ::closedir);
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder.get())) {
    pid_t pid = 0;
    if (!temporary_name_of(entry->d_name, prefix, pid) || pid == ::getpid() || process_runs(pid)) continue;
    remove_unless_held(::dirfd(folder.get()), entry->d_name);
  }
}

// Several writers, in this process or in others, may save beside the same target.
int create_exclusive(const std::string& target, std::string& temp_path, std::string& error) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = folder_of(target) + "." + name_of(target) + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = stem + "-" + std::to_string(counter++) + ".tmp";
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX | LOCK_NB);  // released when closed, or when the process dies
      return fd;
    }
    if (errno != EEXIST) break;
  }
  error = std::strerror(errno);
  temp_path.clear();
  return -1;
}

// Renaming over a file needs only the folder's permission: a file the user may not
// write is refused as writing it in place would be. The effective user decides, so
// root may still replace a read-only file, which it could open for writing anyway.
bool may_replace(const std::string& target, std::string& error) {
  if (::faccessat(AT_FDCWD, target.c_str(), F_OK, AT_EACCESS) != 0) return true;  // a new file
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return true;
  error = std::strerror(errno);
  return false;
}

// Why a save refuses a node of this kind in place of a regular file; null for a regular
// file. A character device is written in place when the save begins, and refused only
// when it came there while the file was written.
const char* refusal_of(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return nullptr;
    case S_IFCHR: return "Is a character device, not a regular file";
    case S_IFDIR: return std::strerror(EISDIR);
    case S_IFIFO: return "Is a FIFO (named pipe), not a regular file";
    case S_IFBLK: return "Is a block device, not a regular file";
    case S_IFSOCK: return "Is a socket, not a regular file";
    default: return "Is not a regular file";  // a link put there since its chain was followed
  }
}

// What a message calls a refused node of this kind.
const char* kind_of(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFCHR: return "character device";
    case S_IFDIR: return "folder";
    case S_IFIFO: return "FIFO";
    case S_IFBLK: return "block device";
    case S_IFSOCK: return "socket";
    case S_IFLNK: return "link";
    default: return "node";
  }
}

// What a save finds at the end of its links.
enum class found { regular, device, refused };

// A save replaces a regular file, or makes a new one. A character device (/dev/null, a
// terminal) is written where it is: a rename would leave a regular file in its place,
// and root's save through a link to /dev/null would replace /dev/null. Anything else is
// refused with the reason, never opened: a FIFO would wait for a reader that may never
// come, a block device is a disk, and a socket or a folder takes no file's contents.
found what_is_at(const std::string& target, std::string& error) {
  struct stat st;
  // Nothing there is a new file: creating it says what fails.
  if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return found::regular;
  if (S_ISCHR(st.st_mode)) return found::device;
  error = refusal_of(st.st_mode);
  return found::refused;
}

// A character device, opened to be written in place. The open does not wait (for a
// terminal's line, or for a reader of a FIFO put there since the look); the writes then
// wait as any write to that device does.
int open_device(const std::string& target, std::string& error) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = "Is not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The descriptor the contents go to: a new temporary file beside a regular target, or the
// device itself (`in_place` then set), or -1 with the reason.
int open_output(const std::string& path, std::string& target, std::string& temp_path, bool& in_place,
                std::string& error) {
  if (!follow_links(path, target, error)) return -1;
  switch (what_is_at(target, error)) {
    case found::refused: return -1;
    case found::device: in_place = true; return open_device(target, error);
    case found::regular: break;
  }
  if (!may_replace(target, error)) return -1;
  remove_stale_temporaries(target);
  return create_exclusive(target, temp_path, error);
}

// A replaced file keeps its owner and group where the saving user may give them (root
// may, as writing in place kept them; another user keeps at least a group it is in),
// then who may read it: a change of owner clears the set-id bits.
void keep_owner_and_mode(int fd, const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return;
  if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // The file becomes the saving user's, as any file it creates.
  }
  (void)::fchmod(fd, st.st_mode & 07777);
}

}  // namespace

struct replacing_file::state {
  std::string target;
  std::string temp_path;  // empty when there is no temporary file (any more)
  std::string error;      // the first failure; before fd, which sets it when creation fails
  bool in_place = false;  // fd is the target itself, a character device (set as fd opens)
  bool changed = false;   // a failed save left a node or a file elsewhere than it found them
  int fd = -1;
  fd_buffer buffer;
  std::ostream stream;

  explicit state(const std::string& path)
      : target(path), fd(open_output(path, target, temp_path, in_place, error)), buffer(fd, error),
        stream(&buffer) {
    if (fd < 0) {
      stream.setstate(std::ios::badbit);
      return;
    }
    if (!in_place) keep_owner_and_mode(fd, target);
  }

  void fail(const std::string& why) {
    if (error.empty()) error = why;
  }

  // A device has no disk copy to sync (/dev/null refuses fsync); close still reports
  // what a delayed write could not store.
  bool close_device() {
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(std::strerror(errno));
    return error.empty();
  }

  // The temporary file put at the target: true, or false with the reason and the target
  // as it was. Where the file system can, the two names are exchanged, so that what came
  // to the target since the last look is found and put back, not replaced; elsewhere (some
  // network file systems) a plain rename replaces whatever is there by then.
  bool put_in_place() {
#ifdef RENAME_EXCHANGE
    int attempts = 8;  // each one lost to a node that came, or went, since the look
    for (;;) {
      struct stat st;
      const bool absent = ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
      const unsigned how = absent ? RENAME_NOREPLACE : RENAME_EXCHANGE;
      if (::renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, target.c_str(), how) == 0)
        return absent || settle_exchange();
      const int why = errno;
      if (why == (absent ? EEXIST : ENOENT) && --attempts > 0) continue;
      if (why == EINVAL || why == ENOSYS || why == EOPNOTSUPP) break;  // the file system cannot
      fail(std::strerror(why));
      return false;
    }
#endif
    if (::rename(temp_path.c_str(), target.c_str()) == 0) return true;
    fail(std::strerror(errno));
    return false;
  }

#ifdef RENAME_EXCHANGE
  // What was at the target now sits at the temporary file's name: a regular file is the
  // one replaced and is removed; anything else is put back and the save fails with why.
  //
  // Nothing is lost meanwhile. The old file lies there unlocked: a writer that cannot see
  // this process (another machine, another PID namespace) may take it for a dead writer's
  // and remove it first, which removes only what this save replaces; the new file is in
  // place and stays locked until closed. That probe never removes what is no regular file.
  // The name is removed later only while it holds our own file: should the swap back bring
  // another (a writer's that came to the target between the two exchanges), that goes
  // back to the target and the refused node stays under the temporary file's name.
  //
  // Should the node not go back, the save fails saying where each now is, and the node
  // is neither removed nor replaced.
  bool settle_exchange() {
    struct stat node;
    const char* refused = ::lstat(temp_path.c_str(), &node) == 0 ? refusal_of(node.st_mode) : nullptr;
    if (refused == nullptr) {
      (void)::unlink(temp_path.c_str());  // gone already when such a probe removed it
      temp_path.clear();
      return true;
    }
    const int why_not = put_back();
    const placement now = look(node, why_not == 0);
    // Before anything that may allocate (and throw): the name is kept from discard()
    // unless it holds our own file.
    std::string moved_to;
    if (!now.own_at_temporary) moved_to.swap(temp_path);
    changed = !now.node_back || now.other_at_temporary;
    fail(changed ? where_each_is(refused, node.st_mode, why_not, now, moved_to) : refused);
    return false;
  }

  // An errno, or this: another file came to the target between the two swaps and keeps
  // its place there.
  static constexpr int another_file_came = -1;

  static const char* reason_of(int why_not) {
    return why_not == another_file_came ? "another file came there meanwhile" : std::strerror(why_not);
  }

  // The refused node back at the target without replacing anything: 0, or why it could
  // not be. When the swap back fails with both names taken (an I/O error), the new file
  // stays where it is: moving it away first would take one more rename, which may fail
  // as well and leave the target empty and the new file under a third name.
  int put_back() {
    if (exchange()) {
      if (holds_own_file(temp_path)) return 0;
      return exchange() ? another_file_came : errno;
    }
    const int why = errno;
    // The new file was removed from the target meanwhile: the node goes back to an empty name.
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT)
      return ::renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    return why;
  }

  // What the two names hold once the node was to go back.
  struct placement {
    bool node_back = false;           // the node is at the target again
    bool node_at_temporary = false;   // it is still under the temporary file's name
    bool own_at_target = false;       // the new file is at the target
    bool other_at_target = false;     // something else is at the target
    bool own_at_temporary = false;    // the new file is under the temporary file's name
    bool other_at_temporary = false;  // another file is there (the node then is back)
  };

  placement look(const struct stat& node, bool went_back) const {
    placement now;
    struct stat st;
    const auto is_node = [&](const struct stat& s) { return s.st_dev == node.st_dev && s.st_ino == node.st_ino; };
    now.node_back = went_back;  // what befalls it there afterwards is no part of this save
    if (::lstat(target.c_str(), &st) == 0) {
      now.node_back = now.node_back || is_node(st);
      now.own_at_target = holds_own_file(target);
      now.other_at_target = !now.node_back && !now.own_at_target;
    }
    if (::lstat(temp_path.c_str(), &st) == 0) {
      now.node_at_temporary = is_node(st);
      now.own_at_temporary = holds_own_file(temp_path);
      now.other_at_temporary = !now.node_at_temporary && !now.own_at_temporary && now.node_back;
    }
    return now;
  }

  // The refusal, and what did not go back: "Is a FIFO (named pipe), not a regular file,
  // and it could not be put back (Input/output error): T now holds the new file and the
  // FIFO is at .T.PID-N.tmp".
  std::string where_each_is(const char* refused, mode_t mode, int why_not, const placement& now,
                            const std::string& moved_to) const {
    const std::string because = std::string(" (") + reason_of(why_not) + "): ";
    if (now.node_back)
      return refused + (", and another file that came to " + target + " meanwhile could not be put back there") +
             because + "it is at " + moved_to;
    const std::string at_target = now.own_at_target     ? target + " now holds the new file"
                                  : now.other_at_target ? target + " now holds another file"
                                                        : "nothing is at " + target + " now";
    const std::string node = std::string("the ") + kind_of(mode);
    const std::string at_temporary =
        now.node_at_temporary ? node + " is at " + moved_to : node + ", moved to " + moved_to + ", is no longer there";
    return refused + (", and it could not be put back" + because) + at_target + " and " + at_temporary;
  }

  // The temporary file's name and the target's swapped.
  bool exchange() {
    return ::renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
  }

  // Whether `name` is the file open as fd.
  bool holds_own_file(const std::string& name) const {
    struct stat named, own;
    return ::lstat(name.c_str(), &named) == 0 && ::fstat(fd, &own) == 0 && named.st_dev == own.st_dev &&
           named.st_ino == own.st_ino;
  }
#endif

  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp_path.empty()) ::unlink(temp_path.c_str());
    temp_path.clear();
  }
};

replacing_file::replacing_file(const std::string& path) : state_(new state(path)) {}

replacing_file::~replacing_file() { state_->discard(); }

std::ostream& replacing_file::out() { return state_->stream; }

const std::string& replacing_file::path() const { return state_->target; }

const std::string& replacing_file::error() const { return state_->error; }

bool replacing_file::disk_changed() const { return state_->changed; }

bool replacing_file::commit() {
  state& s = *state_;
  if (s.fd < 0) {
    s.fail("the file was not created");
    s.discard();
    return false;
  }
  s.stream.flush();
  if (!s.stream) s.fail("a write failed");
  if (s.in_place) return s.close_device();
  if (s.error.empty() && ::fsync(s.fd) != 0) s.fail(std::strerror(errno));
  // The target may have become something else while the file was written: refused here
  // before any rename touches it, a device too (a save never puts a file in its place).
  if (s.error.empty() && what_is_at(s.target, s.error) == found::device) s.fail(refusal_of(S_IFCHR));
  // Put in place while still open and locked: a save of the same file by a writer that
  // cannot see this process (another machine, another PID namespace) takes an unlocked
  // temporary file for a dead writer's and removes it.
  if (!s.error.empty() || !s.put_in_place()) {
    s.discard();
    return false;
  }
  s.temp_path.clear();
  // After fsync close has nothing left to write; should it still fail, the file is in
  // place already and the failure is told all the same.
  const int closed = ::close(s.fd);
  s.fd = -1;
  if (closed != 0) s.fail(std::strerror(errno));
  return closed == 0;
}

bool replace_file_contents(const std::string& path, const std::string& bytes, std::string* why) {
  replacing_file file(path);
  file.out().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const bool written = file.commit();
  if (why) *why = file.error();
  return written;
}
