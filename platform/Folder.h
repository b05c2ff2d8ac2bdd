#pragma once

#include <filesystem>
#include <string>

#include "File.h"

namespace teochew {

// An open folder, and the files in it reached by their names alone: what stays true of the
// folder whatever happens meanwhile to the path that led to it. Each member that can fail gives
// 0 or the system's error number. Closed when the object goes.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens the folder `path` (ENOTDIR when it is no folder).
  int Open(const std::filesystem::path& path);
  bool IsOpen() const { return handle_ >= 0; }

  // Makes the file `name`, for reading and writing, with the permissions a new file gets (0666
  // less what the user's mask takes away). Fails with EEXIST when the name is taken, by
  // anything, a link included: a link is never followed.
  int CreateNew(const std::string& name, File& file) const;
  // Removes the file `name`.
  int Remove(const std::string& name) const;
  // What `name` is, a link itself rather than what it points to.
  int Status(const std::string& name, FileStatus& status) const;
  // Gives the file `from` the name `to` in one step: a reader sees the old file or the new one,
  // never none. With `replace`, an existing `to` is replaced; without, it is left alone and the
  // call fails with EEXIST, also on a file system that cannot rename without replacing (a hard
  // link then stands in for the rename).
  int Rename(const std::string& from, const std::string& to, bool replace) const;
  // Waits until the folder's names have reached the disk.
  int Sync() const;

  void Close();

 private:
  friend int RegisterTemporaryFile(const Folder& folder, const std::string& name);

  int handle_ = -1;
};

}  // namespace teochew
