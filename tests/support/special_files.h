#pragma once
// Nodes that a drawing file or a sketch list may name and that are no image or graph file:
// a FIFO with no writer (a read would wait for ever), devices that give bytes without end,
// a file whose read fails, a socket, a folder, and links to them. Made in a folder for as
// long as the object lives.

#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

struct special_file {
  std::string what;             // for SCOPED_TRACE: "a FIFO", "a link to /dev/zero", ...
  std::filesystem::path path;   // where it is
  std::string reason;           // the refusal's words up to the kind of file: "it is a FIFO
                                // (named pipe), not ", "it cannot be read: Input/output error"
  bool opens = false;           // it is opened, and the refusal comes from its read

  // The whole refusal for a file that should be `kind` ("an image file", "a graph file").
  std::string refusal(const std::string& kind) const { return opens ? reason : reason + kind; }
};

// A read that would wait for ever ends the test process (SIGALRM) instead of the suite's
// time; `seconds` from now, for the life of the guard. `what` (what was waited for, when
// a test makes several guards in turn) is then written on standard error.
struct hang_guard {
  explicit hang_guard(unsigned seconds = 20, const std::string& what = "");
  ~hang_guard();
};

class special_files {
 public:
  // Makes them in `folder`, created when missing (nodes of the same names are replaced).
  explicit special_files(const std::filesystem::path& folder);
  ~special_files();
  special_files(const special_files&) = delete;
  special_files& operator=(const special_files&) = delete;

  const std::vector<special_file>& all() const { return files_; }

 private:
  std::vector<special_file> files_;
  int socket_ = -1;  // the listening socket behind the socket's node
};

}  // namespace fixtures
