#include "AtomicRename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace teochew {

int RenameInFolder(int folder, const char* from, const char* to, bool replace) {
  if (replace) return ::renameat(folder, from, folder, to) != 0 ? errno : 0;
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  // A file system without RENAME_NOREPLACE: a hard link fails just as surely on an existing
  // name.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  if (::linkat(folder, from, folder, to, 0) != 0) return errno;
  ::unlinkat(folder, from, 0);
  return 0;
}

}  // namespace teochew
