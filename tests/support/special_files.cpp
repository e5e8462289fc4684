/*
 * Builds, in one folder, file system nodes that are not regular files (a FIFO and a link to it,
 * links to /dev/zero, /dev/urandom and /proc/self/mem, a bound UNIX socket and a folder), each
 * recorded with the start of the refusal a test expects for it. hang_guard arms SIGALRM for a
 * number of seconds. The guard's constructor fills the file-scope note, its size and a duplicated
 * standard error before the handler and the alarm are set, and the handler only reads them.
 */
#include "support/special_files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fixtures {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must run right after the call that failed, before anything else can change
// errno.
void check(bool made, const std::string& what) {
  if (!made) throw std::runtime_error("cannot make " + what + ": " + std::strerror(errno));
}

int bound_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // One check covers both failures: if socket returned -1, the short-circuit skips bind. A path
  // longer than sun_path less one byte is cut, and the zeroed address keeps it terminated.
  check(fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, path.string());
  return fd;
}

// What the guard's alarm says, made before it can ring: the handler only writes it, on
// the standard error of the guard's making (a test may capture the one after).
char hang_note[512];
std::size_t hang_note_size = 0;
int hang_note_fd = -1;

// Only write is called here. The default action is then restored and the signal raised again, so
// the process ends by SIGALRM itself.
void say_what_hung(int sig) {
  if (::write(hang_note_fd, hang_note, hang_note_size) < 0) {}
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

hang_guard::hang_guard(unsigned seconds, const std::string& what) {
  const std::string note = "\nhang_guard: still waiting after " + std::to_string(seconds) + " s" +
                           (what.empty() ? "" : ": " + what) + "\n";
  // Copies at most 512 bytes, with no terminating null; the stored size bounds the write.
  hang_note_size = note.copy(hang_note, sizeof hang_note);
  // Duplicated so that the note reaches this standard error even after descriptor 2 is redirected
  // to a capture.
  hang_note_fd = ::dup(STDERR_FILENO);
  std::signal(SIGALRM, say_what_hung);
  ::alarm(seconds);
}

// The alarm is cancelled before the default action comes back, so a pending alarm cannot ring
// unhandled.
hang_guard::~hang_guard() {
  ::alarm(0);
  std::signal(SIGALRM, SIG_DFL);
  ::close(hang_note_fd);
}

special_files::special_files(const fs::path& folder) {
  fs::create_directories(folder);
  // Leftover nodes would make mkfifo and create_symlink fail. The folder node needs no removal,
  // since create_directories accepts an existing one.
  for (const char* name : {"pipe.png", "pipe_link.png", "zero.png", "urandom.png", "failing.png", "socket.png"})
    fs::remove(folder / name);
  const std::string fifo_reason = "it is a FIFO (named pipe), not ";
  const std::string device_reason = "it is a character device, not ";
  const fs::path fifo = folder / "pipe.png";
  check(::mkfifo(fifo.c_str(), 0666) == 0, fifo.string());
  files_.push_back({"a FIFO", fifo, fifo_reason});
  fs::create_symlink(fs::absolute(fifo), folder / "pipe_link.png");  // still a FIFO when moved
  files_.push_back({"a link to a FIFO", folder / "pipe_link.png", fifo_reason});
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    const fs::path link = folder / (fs::path(device).filename().string() + ".png");
    fs::create_symlink(device, link);
    files_.push_back({std::string("a link to ") + device, link, device_reason});
  }
  // Readable by name and size, but every read fails: what a failing disk gives.
  fs::create_symlink("/proc/self/mem", folder / "failing.png");
  // The last field sets opens to true, so refusal() returns this reason without a kind appended.
  files_.push_back(
      {"a link to /proc/self/mem", folder / "failing.png", "it cannot be read: Input/output error", true});
  const fs::path sock = folder / "socket.png";
  // Kept open for the object's life so the node stays a live socket; the destructor closes it.
  socket_ = bound_socket(sock);
  files_.push_back({"a socket", sock, "it is a socket, not "});
  fs::create_directories(folder / "folder.png");
  files_.push_back({"a folder", folder / "folder.png", "it is a folder, not "});
}

special_files::~special_files() {
  if (socket_ >= 0) ::close(socket_);
}

}  // namespace fixtures
