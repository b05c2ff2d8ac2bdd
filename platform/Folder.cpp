/*
 * Holds one directory descriptor and does every name operation relative to it through the *at
 * calls, so a later change to the path does not send them elsewhere. New files are handed out as
 * owned File objects through File's private constructor.
 */
#include "Folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "PosixStatus.h"

namespace teochew {

Folder::~Folder() { Close(); }

// The moved-from folder is left at -1, so its destructor closes nothing.
Folder::Folder(Folder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

int Folder::Open(const std::filesystem::path& path) {
  Close();
  // The result of open goes straight into handle_, so a failure leaves -1 and IsOpen false.
  handle_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return handle_ < 0 ? errno : 0;
}

int Folder::CreateNew(const std::string& name, File& file) const {
  const int fd = ::openat(handle_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  // The File owns the new descriptor and closes it when it goes.
  file = File(fd, true);
  return 0;
}

int Folder::Remove(const std::string& name) const {
  return ::unlinkat(handle_, name.c_str(), 0) != 0 ? errno : 0;
}

int Folder::Status(const std::string& name, FileStatus& status) const {
  struct stat st {};
  if (::fstatat(handle_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  status = StatusFromSystem(st);
  return 0;
}

int Folder::Rename(const std::string& from, const std::string& to, bool replace) const {
  if (replace) return ::renameat(handle_, from.c_str(), handle_, to.c_str()) != 0 ? errno : 0;
  // Both names are taken relative to the same folder, so the file never moves between folders.
  if (::renameat2(handle_, from.c_str(), handle_, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  // A file system without RENAME_NOREPLACE: a hard link fails just as surely on an existing
  // name.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // Between this link and the unlink below, the file has both names and neither is ever missing.
  // An existing `to` makes linkat fail with EEXIST.
  if (::linkat(handle_, from.c_str(), handle_, to.c_str(), 0) != 0) return errno;
  ::unlinkat(handle_, from.c_str(), 0);
  return 0;
}

int Folder::Sync() const { return ::fsync(handle_) != 0 ? errno : 0; }

void Folder::Close() {
  // The result of close is not reported.
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

}  // namespace teochew
