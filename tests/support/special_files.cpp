#include "support/special_files.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fixtures {

namespace fs = std::filesystem;

namespace {

void check(bool made, const std::string& what) {
  if (!made) throw std::runtime_error("cannot make " + what + ": " + std::strerror(errno));
}

int bound_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  check(fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, path.string());
  return fd;
}

}  // namespace

hang_guard::hang_guard(unsigned seconds) { ::alarm(seconds); }

hang_guard::~hang_guard() { ::alarm(0); }

special_files::special_files(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {"pipe.png", "pipe_link.png", "zero.png", "urandom.png", "failing.png", "socket.png"})
    fs::remove(folder / name);
  const std::string fifo_reason = "it is a FIFO (named pipe), not ";
  const std::string device_reason = "it is a character device, not ";
  const fs::path fifo = folder / "pipe.png";
  check(::mkfifo(fifo.c_str(), 0666) == 0, fifo.string());
  files_.push_back({"a FIFO", fifo, fifo_reason});
  fs::create_symlink(fifo.filename(), folder / "pipe_link.png");  // relative, as links in a folder often are
  files_.push_back({"a link to a FIFO", folder / "pipe_link.png", fifo_reason});
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    const fs::path link = folder / (fs::path(device).filename().string() + ".png");
    fs::create_symlink(device, link);
    files_.push_back({std::string("a link to ") + device, link, device_reason});
  }
  // Readable by name and size, but every read fails: what a failing disk gives.
  fs::create_symlink("/proc/self/mem", folder / "failing.png");
  files_.push_back(
      {"a link to /proc/self/mem", folder / "failing.png", "it cannot be read: Input/output error", true});
  const fs::path sock = folder / "socket.png";
  socket_ = bound_socket(sock);
  files_.push_back({"a socket", sock, "it is a socket, not "});
  fs::create_directories(folder / "folder.png");
  files_.push_back({"a folder", folder / "folder.png", "it is a folder, not "});
}

special_files::~special_files() {
  if (socket_ >= 0) ::close(socket_);
}

}  // namespace fixtures
