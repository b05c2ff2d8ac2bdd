#include "ExecutablePath.h"

#include <string>
#include <system_error>

namespace teochew {

// Linux: the kernel's own record of the executable. Another system gets its own file here.
std::filesystem::path ExecutableDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute())
    throw ExecutableNotFound(std::string("/proc/self/exe: ") + (ec ? ec.message() : std::string("not a full path")));
  return exe.parent_path();
}

}  // namespace teochew
