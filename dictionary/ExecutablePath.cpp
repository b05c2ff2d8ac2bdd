#include "ExecutablePath.h"

#include <system_error>

namespace teochew {

// Linux: the kernel's own record of the executable. Another system gets its own file here.
std::filesystem::path ExecutableDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

std::filesystem::path DefaultDictionaryPath() { return ExecutableDirectory() / "Data.mdb"; }

}  // namespace teochew
