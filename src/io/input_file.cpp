#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string system_reason() { return std::strerror(errno); }

// Why stat or open failed, by errno.
std::string cannot_open() { return errno == ENOENT ? no_such_file : "it cannot be opened: " + system_reason(); }

std::string not_a_file(mode_t mode, const std::string& kind) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return "it is a folder, not " + kind;
    case S_IFIFO: return "it is a FIFO (named pipe), not " + kind;
    case S_IFCHR: return "it is a character device, not " + kind;
    case S_IFBLK: return "it is a block device, not " + kind;
    case S_IFSOCK: return "it is a socket, not " + kind;
    default: return "it is not a regular file, not " + kind;
  }
}

// The name is looked at first, so that a device is not even opened (opening some does
// something of its own); what was opened is checked again, since the name may have been
// given to another node meanwhile. The descriptor stays non-blocking: a regular file
// ignores that, and the few files of /proc that would wait for data fail instead.
int open_regular(const std::string& path, const std::string& kind, std::uint64_t& size, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = cannot_open();
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = not_a_file(st.st_mode, kind);
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = cannot_open();
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    error = cannot_open();
  } else if (!S_ISREG(st.st_mode)) {
    error = not_a_file(st.st_mode, kind);
  } else {
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
  }
  ::close(fd);
  return -1;
}

// Input buffer over a file descriptor that keeps the first read error, with seeks.
class fd_input_buffer : public std::streambuf {
 public:
  fd_input_buffer(int fd, std::string& error) : fd_(fd), error_(error) { setg(buffer_, buffer_, buffer_); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::size_t n = read_some(buffer_, sizeof buffer_);
    setg(buffer_, buffer_, buffer_ + n);
    return n == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

  // Large blocks (the images of a drawing file) go straight from the file.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::streamsize got = 0;
    while (got < n) {
      const std::streamsize buffered = egptr() - gptr();
      if (buffered > 0) {
        const std::streamsize take = std::min(buffered, n - got);
        std::memcpy(s + got, gptr(), static_cast<std::size_t>(take));
        gbump(static_cast<int>(take));
        got += take;
      } else if (n - got >= static_cast<std::streamsize>(sizeof buffer_)) {
        const std::size_t r = read_some(s + got, static_cast<std::size_t>(n - got));
        if (r == 0) break;
        got += static_cast<std::streamsize>(r);
      } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
        break;
      }
    }
    return got;
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in) || fd_ < 0) return pos_type(off_type(-1));
    const off_type here = file_offset_ - (egptr() - gptr());
    if (dir == std::ios_base::cur && off == 0) return pos_type(here);  // tellg keeps the buffer
    off_type base = 0;
    if (dir == std::ios_base::cur) {
      base = here;
    } else if (dir == std::ios_base::end) {
      struct stat st;
      if (::fstat(fd_, &st) != 0) return pos_type(off_type(-1));
      base = st.st_size;
    }
    return seek_to(base + off);
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in) || fd_ < 0) return pos_type(off_type(-1));
    return seek_to(off_type(pos));
  }

 private:
  pos_type seek_to(off_type target) {
    if (target < 0 || ::lseek(fd_, target, SEEK_SET) < 0) return pos_type(off_type(-1));
    file_offset_ = target;
    setg(buffer_, buffer_, buffer_);
    return pos_type(target);
  }

  // Up to n bytes; 0 at the end of the file or after a read error (kept in error_).
  std::size_t read_some(char* s, std::size_t n) {
    if (fd_ < 0 || !error_.empty()) return 0;
    for (;;) {
      const ssize_t r = ::read(fd_, s, n);
      if (r >= 0) {
        file_offset_ += r;
        return static_cast<std::size_t>(r);
      }
      if (errno == EINTR) continue;
      error_ = "it cannot be read: " + system_reason();
      return 0;
    }
  }

  int fd_;
  std::string& error_;
  off_type file_offset_ = 0;  // where egptr() lies in the file
  char buffer_[1 << 16];
};

}  // namespace

struct input_file::state {
  std::string error;  // before fd, which sets it when the file is refused
  std::uint64_t size = 0;
  int fd;
  fd_input_buffer buffer;
  std::istream stream;

  state(const std::string& path, const std::string& kind)
      : fd(open_regular(path, kind, size, error)), buffer(fd, error), stream(&buffer) {
    if (fd < 0) stream.setstate(std::ios::badbit);
  }
  ~state() {
    if (fd >= 0) ::close(fd);
  }
};

input_file::input_file(const std::string& path, const std::string& kind) : state_(new state(path, kind)) {}

input_file::~input_file() = default;

bool input_file::is_open() const { return state_->fd >= 0; }

std::istream& input_file::in() { return state_->stream; }

std::uint64_t input_file::size() const { return state_->size; }

const std::string& input_file::error() const { return state_->error; }

namespace {

// Up to n bytes from the file; fewer at its end or after a read error.
std::size_t read_block(input_file& file, unsigned char* to, std::size_t n) {
  file.in().read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(file.in().gcount());
}

// What follows the stated size (all of a file of /proc, which states 0), in blocks kept
// apart until the end is known, so that a file without end (/proc/self/pagemap) holds no
// more than the limit, never a second copy of it. False when it passes `most` bytes.
// Blocks start small and double: a regular file, read whole already, costs one small
// block to find its end (configuration files are read at every step).
bool read_past_stated_size(input_file& file, std::uint64_t most, std::vector<unsigned char>& bytes) {
  constexpr std::size_t first_block = 1 << 12, largest_block = 1 << 20;
  std::vector<std::vector<unsigned char>> blocks;
  std::uint64_t total = bytes.size();
  for (std::size_t block = first_block; file.in(); block = std::min(2 * block, largest_block)) {
    std::vector<unsigned char>& b = blocks.emplace_back(block);
    b.resize(read_block(file, b.data(), block));
    total += b.size();
    if (total > most) return false;
  }
  bytes.reserve(static_cast<std::size_t>(total));
  for (const std::vector<unsigned char>& b : blocks) bytes.insert(bytes.end(), b.begin(), b.end());
  return true;
}

}  // namespace

bool read_whole_file(const std::string& path, const std::string& kind, std::uint64_t max_bytes,
                     std::vector<unsigned char>& bytes, std::string& why) {
  bytes.clear();
  why.clear();
  input_file file(path, kind);
  const std::string too_large = "it holds more than " + std::to_string(max_bytes) + " bytes";
  if (!file.is_open()) {
    why = file.error();
    return false;
  }
  if (file.size() > max_bytes) {
    why = too_large;
    return false;
  }
  bytes.resize(static_cast<std::size_t>(file.size()));
  bytes.resize(read_block(file, bytes.data(), bytes.size()));
  if (!read_past_stated_size(file, max_bytes, bytes)) why = too_large;
  if (why.empty()) why = file.error();
  if (why.empty()) return true;
  bytes = std::vector<unsigned char>();
  return false;
}
