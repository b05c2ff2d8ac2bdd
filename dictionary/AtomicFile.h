#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "File.h"
#include "Folder.h"
#include "TemporaryFiles.h"  // RemoveTemporaryFilesOnSignals

namespace teochew {

// The target exists and the caller did not ask to replace it.
class TargetExists : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output file written all or nothing, in stretches.
//
// A regular file (new, or one to replace) is written under a temporary name beside it, made
// with O_EXCL and used only through the descriptor that made it; Commit gives it its final
// permissions, flushes it to disk and renames it into place. A symlink is followed: the file it
// points to is the one replaced, and the link stays. What is not a regular file (a character
// device such as /dev/null, a FIFO, a terminal) is written directly, in place, and never
// replaced; nor is a file reached through /proc (/dev/stdout, /dev/fd/N), which stands for a
// descriptor already open: it is written at its end. A replaced file keeps its permission bits
// without setuid, setgid and sticky, and its owner and group where the system allows.
//
// Destroyed without Commit, the object removes its temporary file; so does a signal handled by
// RemoveTemporaryFilesOnSignals. Every error is a std::runtime_error whose message begins with
// the target's name and says what is wrong.
class AtomicFile {
 public:
  // Looks at `target` and opens what is written: throws TargetExists for an existing regular
  // file (or a link to one) unless `replaceExisting`, and std::runtime_error when the target is
  // a folder, its folder is missing, or nothing can be created there.
  AtomicFile(const std::filesystem::path& target, bool replaceExisting);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends `bytes`. A full disk or a file-size limit (with SIGXFSZ ignored) is an error here.
  void Write(std::string_view bytes);

  // Puts the file in place (or, in place, closes it). Without replaceExisting, a target that
  // appeared meanwhile is not overwritten: TargetExists.
  void Commit();

  // True when the target is no regular file and is written directly.
  bool InPlace() const { return inPlace_; }
  // The temporary file's name (empty in place).
  const std::filesystem::path& Temporary() const { return temporaryPath_; }

 private:
  void Discard() noexcept;
  [[noreturn]] void Fail(const std::string& what) const;

  std::filesystem::path target_;      // as given, for messages
  std::filesystem::path real_;        // the file replaced: links followed
  std::filesystem::path temporaryPath_;
  std::string temporaryName_;         // within the folder
  Folder folder_;                     // the folder of real_
  File file_;                         // what is written
  int slot_ = -1;                     // in the list of temporaries removed on a signal
  bool inPlace_ = false;
  bool replace_ = false;
  bool replacing_ = false;            // an existing regular file is replaced
  unsigned mode_ = 0;                 // permission bits at Commit
  unsigned uid_ = 0, gid_ = 0;        // the replaced file's owner
  bool committed_ = false;
  std::uint64_t written_ = 0;         // bytes written so far
  std::uint64_t sent_ = 0;            // of which the disk has been asked to take so many
};

// Writes `target` all or nothing through an AtomicFile: `write` fills the file whose name it
// is given (the temporary file beside the target, or a non-regular target itself), which is
// put in place only when `write` returns normally. On any failure the temporary file is
// removed, an existing target is left untouched, and the error propagates. Refuses to replace
// an existing target unless `replaceExisting` (TargetExists).
void WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const std::filesystem::path& temporary)>& write,
                         bool replaceExisting);

}  // namespace teochew
