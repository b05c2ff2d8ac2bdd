/*
 * Names and tests signal numbers through the system's own constants.
 */
#include "Signals.h"

#include <signal.h>
#include <string.h>

namespace teochew {

std::string SignalName(int signal) {
  // sigabbrev_np gives the name without its prefix, or null for an unknown number. "SEGV" thus
  // becomes "SIGSEGV".
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signal);
}

bool IsCpuTimeLimitSignal(int signal) { return signal == SIGXCPU; }

bool IsKillSignal(int signal) { return signal == SIGKILL; }

}  // namespace teochew
