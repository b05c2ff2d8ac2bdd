#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace teochew {

// The functions and members below that can fail give 0 or the system's error number (ENOENT,
// EISDIR ... as <cerrno> names them), which std::strerror puts into words.

// What a name in the file system, or an open file, stands for.
enum class FileKind { Regular, Directory, Link, Other };

// What the system tells of a file.
struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;         // bytes, of a regular file
  unsigned permissions = 0;       // read, write and run for owner, group and others (0777)
  bool sticky = false;            // a folder whose files only their owners may remove (/tmp)
  unsigned owner = 0, group = 0;  // the user and group that own it
  std::uint64_t device = 0, node = 0;  // which file it is, under whatever name

  bool SameFileAs(const FileStatus& other) const { return device == other.device && node == other.node; }
};

// One of the three streams a program starts with.
enum class StandardStream { Input, Output, Error };

// An open file (or device, pipe, terminal): reading, writing and what it is. Closed when the
// object goes, unless it is a standard stream, which stays open.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Standard input, output or error, borrowed: never closed by this object. Bytes pass through
  // unchanged (POSIX has no text mode; a build for Windows sets binary mode here).
  static File Standard(StandardStream stream);

  // A descriptor the program was handed by number (as a helper process is told the one it
  // answers on), borrowed: never closed by this object.
  static File Borrow(int descriptor);

  // Opens `path` to read it. With `noWait`, a FIFO or a device opens at once, without waiting
  // for the other end.
  int OpenForReading(const std::filesystem::path& path, bool noWait = false);
  // Opens `path`, which exists, to write it where it is (a device, a FIFO, a terminal; with
  // `atEnd`, each write goes to its end). A terminal opened so never becomes the program's own.
  int OpenInPlace(const std::filesystem::path& path, bool atEnd);

  bool IsOpen() const { return handle_ >= 0; }

  // Reads what there is, up to `capacity` bytes, into `buffer`; `got` is 0 at the end.
  int Read(char* buffer, std::size_t capacity, std::size_t& got) const;
  // The same from byte `offset` of the file, wherever reading has got to.
  int ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity, std::size_t& got) const;
  // Writes all of `bytes`.
  int WriteAll(std::string_view bytes) const;
  // Whether more can be read at once, without waiting.
  bool InputReady() const;
  bool IsTerminal() const;
  // Asks for room for `bytes` in a pipe, where the system lets its size be set; nothing else
  // changes either way.
  void WidenPipe(std::size_t bytes) const;

  int Status(FileStatus& status) const;
  // Sets the permission bits (0777, nothing else).
  int SetPermissions(unsigned permissions) const;
  // Gives the file `owner` and `group`; where the system does not allow the owner, at least the
  // group. Nothing is reported: a file that keeps its maker as owner is no failure.
  void SetOwnerWherePossible(unsigned owner, unsigned group) const;
  // Waits until what was written has reached the disk.
  int Sync() const;
  // Starts sending bytes [offset, offset + length) of the file to the disk, without waiting, so
  // that a later Sync has less left to wait for; does nothing where the system has no such call.
  void StartWriteback(std::uint64_t offset, std::uint64_t length) const;

  // Closes the file (a borrowed stream is only let go); a write that the system could not
  // complete before is reported here.
  int Close();

 private:
  friend class Folder;
  File(int handle, bool owned) : handle_(handle), owned_(owned) {}

  int handle_ = -1;
  bool owned_ = false;
};

}  // namespace teochew
