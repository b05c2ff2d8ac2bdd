#pragma once

#include <filesystem>
#include <stdexcept>

namespace teochew {

// The system cannot tell where the running executable is (on Linux: /proc is not mounted or
// not readable). The message is the system's reason, for the caller to put into its own words.
class ExecutableNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder of the running executable's real path (links resolved), of any length, as the
// system records it; never a guess such as the current folder. Throws ExecutableNotFound.
std::filesystem::path ExecutableDirectory();

// Data.mdb beside the executable: where the window and the tools find their dictionary.
// Throws ExecutableNotFound.
inline std::filesystem::path DefaultDictionaryPath() { return ExecutableDirectory() / "Data.mdb"; }

}  // namespace teochew
