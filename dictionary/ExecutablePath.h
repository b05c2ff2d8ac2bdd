#pragma once

#include <filesystem>

namespace teochew {

// The folder of the running executable's real path (links resolved), of any length.
std::filesystem::path ExecutableDirectory();

// Data.mdb beside the executable: where the window and the tools find their dictionary.
std::filesystem::path DefaultDictionaryPath();

}  // namespace teochew
