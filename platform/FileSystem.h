#pragma once

#include <filesystem>
#include <string>

#include "File.h"

namespace teochew {

// Names in the file system. Each function that can fail gives 0 or the system's error number.

// What `path` names, its links followed.
int PathStatus(const std::filesystem::path& path, FileStatus& status);
// What `path` names, a link itself rather than what it points to.
int LinkStatus(const std::filesystem::path& path, FileStatus& status);
// Where the link `path` points, as it is written in the link.
int ReadLink(const std::filesystem::path& path, std::string& target);

// Whether the link whose status is `link`, in the folder whose status is `folder`, may be
// followed: not when the folder is shared (anyone may write in it) and sticky, as /tmp is, and
// the link belongs neither to this program's user nor to the folder's owner. The rule of
// Linux's protected_symlinks, kept also where the system does not enforce it.
bool MayFollowLink(const FileStatus& link, const FileStatus& folder);

// Whether `folder` lies on the system's process file system (Linux: /proc, reached also as
// /dev/fd and /dev/stdout), whose links stand for descriptors already open rather than for names.
bool IsProcessFileSystem(const std::filesystem::path& folder);

}  // namespace teochew
