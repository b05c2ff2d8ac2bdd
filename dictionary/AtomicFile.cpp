#include "AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace teochew {

namespace {

namespace fs = std::filesystem;

std::runtime_error Failure(const fs::path& target, const std::string& what) {
  return std::runtime_error(target.string() + ": " + what);
}

std::string Reason(int err) { return std::strerror(err); }

void SyncPath(const fs::path& path, int flags, const fs::path& target) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    throw Failure(target, "cannot write: " + Reason(err));
  }
  ::close(fd);
}

// Moves `temporary` to `target` only if no target exists, without a window in which another
// file could be overwritten. Linux: rename with RENAME_NOREPLACE, and a hard link where the
// file system does not offer that.
void PublishNew(const fs::path& temporary, const fs::path& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    if (errno == EEXIST) throw Failure(target, "already exists (use --force to replace it)");
    throw Failure(target, "cannot create: " + Reason(errno));
  }
  if (::link(temporary.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) throw Failure(target, "already exists (use --force to replace it)");
    throw Failure(target, "cannot create: " + Reason(errno));
  }
  std::error_code ec;
  fs::remove(temporary, ec);
}

}  // namespace

void WriteFileAtomically(const fs::path& target,
                         const std::function<void(const fs::path&)>& write,
                         bool replaceExisting) {
  if (!target.has_filename()) throw Failure(target, "is not a file name");

  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec && status.type() != fs::file_type::not_found)
    throw Failure(target, "cannot look at it: " + ec.message());
  const bool exists = status.type() != fs::file_type::not_found;
  if (exists && !replaceExisting) throw Failure(target, "already exists (use --force to replace it)");
  if (exists && fs::is_directory(target, ec)) throw Failure(target, "is a directory");

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::file_status folderStatus = fs::status(folder, ec);
  if (folderStatus.type() == fs::file_type::not_found)
    throw Failure(target, "folder " + folder.string() + " does not exist");
  if (!ec && !fs::is_directory(folderStatus))
    throw Failure(target, folder.string() + " is not a folder");

  std::string temporaryName = ".";
  temporaryName += target.filename().string();
  temporaryName += ".tmp-XXXXXX";
  std::string pattern = (folder / temporaryName).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw Failure(target, "cannot create a file in its folder: " + Reason(errno));
  ::close(fd);
  const fs::path temporary = pattern;

  try {
    write(temporary);
    SyncPath(temporary, O_RDONLY, target);
    // mkstemp makes the file private: give it the mode of the file it replaces, or the usual
    // mode of a new file.
    struct stat old {};
    mode_t mode;
    if (exists && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      mode = old.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::chmod(temporary.c_str(), mode);
    if (replaceExisting) {
      if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw Failure(target, "cannot replace: " + Reason(errno));
    } else {
      PublishNew(temporary, target);
    }
  } catch (...) {
    fs::remove(temporary, ec);
    throw;
  }
  // The new name is only durable once the folder itself reaches the disk; the file is complete
  // either way, so a failure here is not worth reporting.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace teochew
