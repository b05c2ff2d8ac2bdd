#include "FileSystem.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace teochew {

bool IsProcessFileSystem(const std::filesystem::path& folder) {
  struct statfs fileSystem {};
  return ::statfs(folder.c_str(), &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC;
}

}  // namespace teochew
