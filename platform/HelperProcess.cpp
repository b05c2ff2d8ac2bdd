#include "HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace teochew {

bool PrepareHelperProcess(long long parent, int channelFd) {
  if (parent > 0) {
    // Die with the caller, even if it is killed before it can reap us.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(parent)) return false;
  }
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::signal(SIGPIPE, SIG_IGN);
  ::clearenv();
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull >= 0) {
    if (channelFd != 1) ::dup2(devNull, 1);
    if (channelFd != 2) ::dup2(devNull, 2);
    if (devNull != channelFd) ::close(devNull);
  }
  return true;
}

bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

}  // namespace teochew
