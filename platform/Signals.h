#pragma once

#include <string>

namespace teochew {

// How a helper process's ending signal reads in a message: "SIGSEGV", or the bare number when
// the system has no name for it.
std::string SignalName(int signal);

// The signal the system ends a process with when it runs past its CPU time limit.
bool IsCpuTimeLimitSignal(int signal);

// The signal that ends a process outright, which it cannot catch: one we sent, or the system's
// when a limit is passed for good.
bool IsKillSignal(int signal);

}  // namespace teochew
