#pragma once

namespace teochew {

// The helper's side of ChildProcess, called first thing in a helper process. When `parent` is
// not 0, the helper ends when that process goes (and false is returned when it is already gone,
// the helper then having been adopted); it writes no core file; a closed pipe is an error from
// write, not a signal; the environment is emptied (nothing the caller's user set may change
// what the helper does); standard output and standard error go to nowhere unless one of them is
// `channelFd`, the descriptor it answers on.
bool PrepareHelperProcess(long long parent, int channelFd);

// Whether the descriptor `fd` is open.
bool IsOpenDescriptor(int fd);

}  // namespace teochew
