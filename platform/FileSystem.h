#pragma once

#include <filesystem>

namespace teochew {

// Whether `folder` lies on the system's process file system (Linux: /proc, reached also as
// /dev/fd and /dev/stdout), whose links stand for descriptors already open rather than for names.
bool IsProcessFileSystem(const std::filesystem::path& folder);

}  // namespace teochew
