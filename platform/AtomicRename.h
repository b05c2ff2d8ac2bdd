#pragma once

namespace teochew {

// Gives the file `from` the name `to`, both in the open folder `folder`, in one step: a reader
// sees the old file or the new one, never none. With `replace`, an existing `to` is replaced;
// without, it is left alone and the call fails with EEXIST, also on a file system that cannot
// rename without replacing (a hard link then stands in for the rename). Returns 0, or the
// system's error number.
int RenameInFolder(int folder, const char* from, const char* to, bool replace);

}  // namespace teochew
