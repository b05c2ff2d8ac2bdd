/*
 * Keeps a fixed table of (folder descriptor, name) pairs for temporary files. Threads fill and
 * empty slots under a mutex with signals blocked. The handler installed by
 * RemoveTemporaryFilesOnSignals only reads the table: it unlinks each used entry, then raises its
 * signal again. SignalsBlocked saves the thread's signal mask and restores it around those
 * changes.
 */
#include "TemporaryFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace teochew {

namespace {

// A slot is filled and emptied with every signal blocked.
struct TemporarySlot {
  // Set last, after the folder and name, so the handler never acts on a half-written slot.
  volatile sig_atomic_t used = 0;
  int folder = -1;
  // Has room for a name of NAME_MAX bytes plus its terminating null.
  char name[NAME_MAX + 1] = {};
};

constexpr int kSlots = 16;
TemporarySlot gTemporaries[kSlots];

// Threads take turns at the table; the handler only reads it.
std::mutex gTemporariesLock;

extern "C" void RemoveTemporariesAndStop(int signal) {
  // unlinkat may change errno under the code that the signal interrupted, so the value is put back
  // afterwards.
  const int saved = errno;
  for (TemporarySlot& slot : gTemporaries)
    if (slot.used) ::unlinkat(slot.folder, slot.name, 0);
  errno = saved;
  // The handler was reset on entry (SA_RESETHAND): the signal now ends the program as usual.
  ::raise(signal);
}

}  // namespace

struct SignalsBlocked::Saved {
  sigset_t mask;
};

// The previous mask is kept in Saved, so the destructor restores exactly what the thread had.
// SIGKILL and SIGSTOP cannot be blocked.
SignalsBlocked::SignalsBlocked() : saved_(std::make_unique<Saved>()) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &saved_->mask);
}

SignalsBlocked::~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr); }

int RegisterTemporaryFile(const Folder& folder, const std::string& name) {
  // A name of NAME_MAX bytes still fits, because the copy below includes its null.
  if (name.size() > NAME_MAX) return -1;
  const std::lock_guard<std::mutex> lock(gTemporariesLock);
  for (int i = 0; i < kSlots; ++i) {
    if (gTemporaries[i].used) continue;
    gTemporaries[i].folder = folder.handle_;
    std::memcpy(gTemporaries[i].name, name.c_str(), name.size() + 1);
    gTemporaries[i].used = 1;
    return i;
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  const std::lock_guard<std::mutex> lock(gTemporariesLock);
  // Slot -1, from a failed registration, is ignored.
  if (slot >= 0) gTemporaries[slot].used = 0;
}

void RemoveTemporaryFilesOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndStop;
    // The full mask keeps another of these signals from interrupting the unlink loop.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace teochew
