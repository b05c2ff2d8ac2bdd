#pragma once

#include <sys/stat.h>

#include "File.h"

namespace teochew {

// A FileStatus from what stat, lstat and fstat give: for the POSIX files of this folder only.
inline FileStatus StatusFromSystem(const struct stat& st) {
  FileStatus status;
  status.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                : S_ISDIR(st.st_mode) ? FileKind::Directory
                : S_ISLNK(st.st_mode) ? FileKind::Link
                                      : FileKind::Other;
  status.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  status.permissions = static_cast<unsigned>(st.st_mode & 0777);
  status.sticky = (st.st_mode & S_ISVTX) != 0;
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.node = static_cast<std::uint64_t>(st.st_ino);
  return status;
}

}  // namespace teochew
