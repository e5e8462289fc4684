#pragma once
// A file that a program reads, named by the user or by another file (a drawing file names
// its sketch): opened as what it is. Only a regular file is read. A FIFO would wait for a
// writer that may never come, a device (/dev/zero, /dev/urandom) gives bytes without end,
// a socket or a folder holds no file's contents. Nothing here waits: the open does not
// block, the check is made on the descriptor that was opened (a node swapped in after the
// name was looked at is caught too), and reads do not block either. A read error ends the
// reading with its reason, never with an exception.
//
// Only the C library and the POSIX calls.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// The reason for a path that names nothing.
inline constexpr const char* no_such_file = "no such file";

class input_file {
 public:
  // Opens `path` for reading. `kind` is what the file should be, as refusals name it ("an
  // image file", "a graph file"). When it cannot be read, error() says why, naming no file
  // (the callers do):
  //   "no such file"
  //   "it is a folder, not <kind>"
  //   "it is a FIFO (named pipe), not <kind>", and the same for "a character device",
  //   "a block device" and "a socket"
  //   "it cannot be opened: <the system's reason>"  (no permission, a loop of links, ...)
  explicit input_file(const std::string& path, const std::string& kind);
  ~input_file();
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  bool is_open() const;
  // The file's bytes (binary). A read that fails ends them as the end of the file does,
  // and sets error() to "it cannot be read: <the system's reason>" ("Input/output
  // error"). Seeks work; the end is the size the file system gives for the file. Fails at
  // once when the file is not open.
  std::istream& in();
  // The size the file system gives (0 for many files of /proc, whose bytes are made as
  // they are read); 0 when the file is not open.
  std::uint64_t size() const;
  // Why the file cannot be read, or could not be read whole; empty while nothing failed.
  const std::string& error() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// Reads the whole file at `path` into `bytes`, as input_file opens it. False, with `why`
// set (input_file's reasons, or "it holds more than <max_bytes> bytes"; callers may add
// what that limit is for) and `bytes` empty, when the file cannot be read whole or
// holds more than `max_bytes` bytes; files whose size the file system does not give
// (/proc) are read up to that limit.
bool read_whole_file(const std::string& path, const std::string& kind, std::uint64_t max_bytes,
                     std::vector<unsigned char>& bytes, std::string& why);
