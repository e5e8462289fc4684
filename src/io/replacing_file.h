#pragma once
// A file that replaces the one it saves over only once it is complete. The bytes go to a
// new temporary file beside the target (same folder, so the rename cannot cross file
// systems), which is flushed to the disk and then renamed over the target. When any step
// fails (no room left, no permission, a folder that does not exist) the temporary file is
// removed and the target keeps its old contents, or stays absent. A target the
// effective user may not write (mode 444, or another user's file) is not replaced, though
// the folder would allow the rename: the save fails with "Permission denied". Root may
// replace it, as it may write it. A replaced file keeps its mode and, where the user may
// give them, its owner and group.
//
// A target that is a symbolic link is never replaced: the file at the end of its chain of
// links is written, created when it is not there yet (a relative link counts from the
// link's own folder). A chain that cannot be followed fails the save with the reason: a
// loop ("Too many levels of symbolic links"), or a link another user made in a folder
// everyone may write that has the sticky bit ("Permission denied"), the rule the system
// applies to its own opens where links are protected.
//
// Only a regular file is replaced. A character device (/dev/null, a terminal), at the path
// or at the end of its links, is written in place and stays the device; anything else
// that is not a regular file is neither replaced nor opened, and the save fails with the
// reason: a FIFO ("Is a FIFO (named pipe), not a regular file"), a block device, a
// socket, a folder ("Is a directory").
//
// Where the file system can swap two names, the same holds for such a node that another
// process puts at the target while the file is written, up to the moment it is put in
// place; a link put there fails the save with "Is not a regular file", a character device
// with "Is a character device, not a regular file". The temporary file and the target
// are swapped in one step (Linux's renameat2 with RENAME_EXCHANGE, or RENAME_NOREPLACE
// while the target is absent); what comes out is removed when it is a regular file (the
// one replaced) and otherwise swapped back at once. For that instant the node sits under
// the temporary file's name. It stays there should another writer put its file at the
// target in that instant (that file is kept), or should the swap back fail (an I/O
// error); where the new file was removed from the target meanwhile, the node goes back
// without replacing anything. A node that does not go back is never removed nor
// replaced, and the save fails saying where each now is, e.g. "Is a FIFO (named pipe),
// not a regular file, and it could not be put back (Input/output error): T now holds the
// new file and the FIFO is at .T.PID-N.tmp" (or "..., moved to .T.PID-N.tmp, is no longer
// there" when it was removed meanwhile). A file system that cannot (EINVAL, ENOSYS or
// EOPNOTSUPP, as some network ones) gets a plain rename(), which replaces a node put
// there between the last look and the rename (its name only: nothing is written through
// it).
//
// A writer killed half way leaves its temporary file: the new contents while they are
// written; the old file once it is swapped out of the target and not yet removed (the new
// file then is in place); a node refused there when killed between the two swaps. The
// next save of the same file removes the regular files of those whose process no longer
// runs and that no writer holds locked (each writer locks its own from its creation until
// it is in place, for writers on other machines or in other PID namespaces that share the
// folder; the locks are taken on descriptors open for writing, as flock(2) over NFS
// needs): unfinished new contents, or an old file already replaced. A node stays.
//
// Only the C library, the POSIX calls and renameat2 where the C library has it: the GL
// toolkit uses this too and links nothing else of ours.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

// The most bytes a temporary file's name adds to the name of the file it replaces: "."
// before it and ".<pid>-<n>.tmp" after, with a process id of up to 7 digits (Linux's
// largest) and a count of up to 10. A file whose name leaves less room than this below
// the file system's limit may fail to be written ("File name too long").
constexpr std::size_t temporary_name_room = 1 + 1 + 7 + 1 + 10 + 4;

class replacing_file {
 public:
  // Creates the temporary file ".<name>.<pid>-<n>.tmp" in the folder of the file `path`
  // names (opened exclusively, so two writers never share one), after removing the stale
  // ones of that file; for a character device opens the device instead. When it cannot
  // be created, or `path` may not be written, its links not followed, or it is no regular
  // file nor character device, out() is already failed and commit() returns false.
  explicit replacing_file(const std::string& path);
  // Removes the temporary file unless commit() succeeded.
  ~replacing_file();
  replacing_file(const replacing_file&) = delete;
  replacing_file& operator=(const replacing_file&) = delete;

  // The new contents, written as they are (no newline translation) in the global locale
  // of the moment of construction. A write that fails sets badbit and later writes do
  // nothing.
  std::ostream& out();

  // Flushes, syncs to the disk, puts the file in place (as above) while the temporary file
  // is still locked, and closes it; the target then holds exactly what was written, and an
  // existing target's permission bits are kept. Returns false, with the temporary file
  // removed and the target as it was, when anything failed, this step or an earlier write;
  // but for a node that could not be put back (as above: disk_changed() says so). A
  // device written in place is flushed and closed: false when a write or the close
  // failed. Call it once.
  bool commit();

  // The file this replaces: `path`, or for a link the file at the end of its chain, in
  // its folder's real path; `path` itself when the chain cannot be followed.
  const std::string& path() const;
  // Why the file could not be written (strerror of the first failure, "No space left on
  // device"); empty while nothing failed.
  const std::string& error() const;
  // Whether a failed commit() left the disk otherwise than it found it: a node refused at
  // the target could not be put back (the target then holds the new file, another file or
  // nothing), or another writer's file that came to the target meanwhile could not go
  // back there. error() then says where each now is. False after any other failure.
  bool disk_changed() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// Writes `bytes` as the whole new contents of `path` through a replacing_file. False,
// with the old file untouched, when it could not; *why then holds the reason when given.
bool replace_file_contents(const std::string& path, const std::string& bytes,
                           std::string* why = nullptr);
