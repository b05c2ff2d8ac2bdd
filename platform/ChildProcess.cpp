#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace teochew {

namespace {

[[noreturn]] void ThrowErrno(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Owns a file descriptor until released.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class SpawnSettings {
 public:
  SpawnSettings() {
    if (int e = posix_spawn_file_actions_init(&actions_)) ThrowErrno(e, "posix_spawn_file_actions_init");
    if (int e = posix_spawnattr_init(&attributes_)) {
      posix_spawn_file_actions_destroy(&actions_);
      ThrowErrno(e, "posix_spawnattr_init");
    }
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

void Check(int error, const char* what) {
  if (error != 0) ThrowErrno(error, what);
}

// Lowers a limit of the process; one that is already lower (inherited from the caller) stays,
// since raising it needs privileges. The resource's type differs between C libraries (glibc
// declares an enum of its own).
template <class Resource>
void SetLimit(pid_t pid, Resource resource, rlim_t soft, rlim_t hard) {
  rlimit old{};
  if (::prlimit(pid, resource, nullptr, &old) != 0) ThrowErrno(errno, "prlimit");
  const rlimit limit{std::min(soft, old.rlim_max), std::min(hard, old.rlim_max)};
  if (::prlimit(pid, resource, &limit, nullptr) != 0) ThrowErrno(errno, "prlimit");
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const ChildLimits& limits)
    : silence_(limits.silence) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno(errno, "pipe2");
  Fd readEnd(fds[0]);
  Fd writeEnd(fds[1]);
  // dup2 onto the same number keeps close-on-exec set, and the numbers up to 3 are rewired
  // in the child: keep the write end clear of them.
  if (writeEnd.Get() <= kChannelFd) {
    const int moved = ::fcntl(writeEnd.Get(), F_DUPFD_CLOEXEC, 10);
    if (moved < 0) ThrowErrno(errno, "fcntl");
    writeEnd.Reset(moved);
  }

  SpawnSettings settings;
  Check(posix_spawn_file_actions_adddup2(&settings.actions_, writeEnd.Get(), kChannelFd),
        "posix_spawn_file_actions_adddup2");
  for (int fd : {0, 1, 2})
    Check(posix_spawn_file_actions_addopen(&settings.actions_, fd, "/dev/null",
                                           fd == 0 ? O_RDONLY : O_WRONLY, 0),
          "posix_spawn_file_actions_addopen");
  // Only 0 to 3 reach the child: whatever else the caller has open (a descriptor opened
  // without O_CLOEXEC by a library, one inherited from the caller's own parent) is closed.
  Check(posix_spawn_file_actions_addclosefrom_np(&settings.actions_, kChannelFd + 1),
        "posix_spawn_file_actions_addclosefrom_np");
  // Whatever the caller blocks or ignores (a GUI toolkit, a test harness), the child starts
  // with every signal at its default and none blocked.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  Check(posix_spawnattr_setsigmask(&settings.attributes_, &none), "posix_spawnattr_setsigmask");
  Check(posix_spawnattr_setsigdefault(&settings.attributes_, &all),
        "posix_spawnattr_setsigdefault");
  Check(posix_spawnattr_setflags(&settings.attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        "posix_spawnattr_setflags");

  std::vector<std::string> argvStrings;
  argvStrings.reserve(arguments.size() + 1);
  argvStrings.push_back(program.string());
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* environment[] = {nullptr};

  pid_t pid;
  Check(posix_spawn(&pid, argvStrings[0].c_str(), &settings.actions_, &settings.attributes_,
                    argv.data(), environment),
        "posix_spawn");
  id_ = pid;
  writeEnd.Reset(-1);
  channel_ = readEnd.Release();

  try {
    const auto cpu = static_cast<rlim_t>(std::max<std::int64_t>(1, limits.cpuTime.count()));
    SetLimit(pid, RLIMIT_CPU, cpu, cpu + 1);  // SIGXCPU first, SIGKILL a second later
    if (limits.memoryBytes != 0) SetLimit(pid, RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
    SetLimit(pid, RLIMIT_CORE, 0, 0);
  } catch (...) {
    Stop();
    throw;
  }
}

ChildProcess::~ChildProcess() { Stop(); }

ChildProcess::ReadStatus ChildProcess::Read(char* buffer, std::size_t capacity,
                                            std::size_t& received) {
  received = 0;
  if (channel_ < 0) return ReadStatus::EndOfStream;
  const auto deadline = std::chrono::steady_clock::now() + silence_;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ReadStatus::Silent;
    pollfd p{channel_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::EndOfStream;
    }
    if (ready == 0) continue;  // the deadline check above decides
    const ssize_t n = ::read(channel_, buffer, capacity);
    if (n > 0) {
      received = static_cast<std::size_t>(n);
      return ReadStatus::Data;
    }
    if (n == 0) return ReadStatus::EndOfStream;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return ReadStatus::EndOfStream;
  }
}

ChildExit ChildProcess::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + silence_;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    Reap(false);
    if (reaped_) break;
    if (std::chrono::steady_clock::now() >= deadline) return Stop();
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
  Stop();
  return exit_;
}

void ChildProcess::Reap(bool block) noexcept {
  if (reaped_ || id_ <= 0) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(id_), &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return;  // still running
  reaped_ = true;
  if (r < 0) return;  // someone else reaped it (a SIGCHLD handler set to ignore children)
  if (WIFEXITED(status)) {
    exit_.exited = true;
    exit_.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_.signal = WTERMSIG(status);
  }
}

ChildExit ChildProcess::Stop() noexcept {
  if (channel_ >= 0) {
    ::close(channel_);
    channel_ = -1;
  }
  if (!reaped_ && id_ > 0) {
    Reap(false);
    if (!reaped_) {
      // Not yet reaped, so the number is still ours: no other process can have taken it.
      ::kill(static_cast<pid_t>(id_), SIGKILL);
      exit_.killedByUs = true;
      Reap(true);
    }
  }
  return exit_;
}

long long CurrentProcessId() { return static_cast<long long>(::getpid()); }

}  // namespace teochew
