/*
 * Free functions over path names that turn what stat, lstat, readlink and statfs give into
 * FileStatus, a string or a yes-or-no answer; a failing call gives errno.
 */
#include "FileSystem.h"

#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

#include "PosixStatus.h"

namespace teochew {

int PathStatus(const std::filesystem::path& path, FileStatus& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  status = StatusFromSystem(st);
  return 0;
}

int LinkStatus(const std::filesystem::path& path, FileStatus& status) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  status = StatusFromSystem(st);
  return 0;
}

int ReadLink(const std::filesystem::path& path, std::string& target) {
  // readlink writes no terminating null and returns the byte count, so the string is cut back to
  // exactly that many bytes.
  target.assign(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) {
    const int err = errno;
    target.clear();
    return err;
  }
  target.resize(static_cast<std::size_t>(n));
  return 0;
}

bool MayFollowLink(const FileStatus& link, const FileStatus& folder) {
  // Mode bit 0002 is write permission for others. For example, /tmp at 1777 counts as shared, so a
  // link in it that belongs to a third user is refused.
  const bool shared = folder.sticky && (folder.permissions & 0002) != 0;
  return !shared || link.owner == ::geteuid() || link.owner == folder.owner;
}

bool IsProcessFileSystem(const std::filesystem::path& folder) {
  struct statfs fileSystem {};
  return ::statfs(folder.c_str(), &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC;
}

}  // namespace teochew
