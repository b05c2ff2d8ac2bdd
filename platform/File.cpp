/*
 * Wraps a POSIX descriptor together with a flag saying whether this object owns it. Descriptors
 * from OpenForReading and OpenInPlace are owned and closed by Close, the destructor or
 * move-assignment. Those from Standard and Borrow are only let go. Read, ReadAt and WriteAll retry
 * a call that a signal interrupts, and each failing member returns errno read straight after the
 * failing system call.
 */
#include "File.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "PosixStatus.h"

namespace teochew {

File::~File() { Close(); }

// The moved-from object is left at -1 and unowned, so its destructor closes nothing.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), owned_(std::exchange(other.owned_, false)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closing first releases what this object owned before taking over the other's descriptor; the
    // self check keeps a self-move from closing its own file.
    Close();
    handle_ = std::exchange(other.handle_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

File File::Standard(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return File(STDIN_FILENO, false);
    case StandardStream::Output: return File(STDOUT_FILENO, false);
    // Error leaves the switch and reaches the final return, as does any value outside the three
    // enumerators.
    case StandardStream::Error: break;
  }
  return File(STDERR_FILENO, false);
}

File File::Borrow(int descriptor) { return File(descriptor, false); }

int File::OpenForReading(const std::filesystem::path& path, bool noWait) {
  // The old file is let go first, whatever Close reports, so a failed open leaves this object
  // closed rather than still holding the previous file.
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | (noWait ? O_NONBLOCK : 0) | O_CLOEXEC);
  if (fd < 0) return errno;
  *this = File(fd, true);
  return 0;
}

int File::OpenInPlace(const std::filesystem::path& path, bool atEnd) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | (atEnd ? O_APPEND : 0) | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  *this = File(fd, true);
  return 0;
}

// On a failure other than EINTR, `got` stays 0 and the error is returned; EINTR simply repeats the
// read.
int File::Read(char* buffer, std::size_t capacity, std::size_t& got) const {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(handle_, buffer, capacity);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int File::ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity, std::size_t& got) const {
  got = 0;
  for (;;) {
    // pread leaves the descriptor's own position where it was, so Read and ReadAt can be mixed on
    // one file.
    const ssize_t n = ::pread(handle_, buffer, capacity, static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int File::WriteAll(std::string_view bytes) const {
  while (!bytes.empty()) {
    // write may take only part of the bytes; the written prefix is dropped and the rest sent again
    // until nothing is left.
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool File::InputReady() const {
  pollfd p{handle_, POLLIN, 0};
  // A timeout of 0 checks without waiting. Any returned event counts as ready, including a hang-up
  // reported on its own. A failing poll counts as not ready.
  return ::poll(&p, 1, 0) > 0;
}

bool File::IsTerminal() const { return ::isatty(handle_) == 1; }

void File::WidenPipe([[maybe_unused]] std::size_t bytes) const {
#ifdef F_SETPIPE_SZ
  ::fcntl(handle_, F_SETPIPE_SZ, static_cast<int>(bytes));
#endif
}

int File::Status(FileStatus& status) const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return errno;
  status = StatusFromSystem(st);
  return 0;
}

int File::SetPermissions(unsigned permissions) const {
  // Masking with 0777 drops the set-user, set-group and sticky bits. For example, 04755 becomes
  // 0755.
  return ::fchmod(handle_, static_cast<mode_t>(permissions & 0777)) != 0 ? errno : 0;
}

void File::SetOwnerWherePossible(unsigned owner, unsigned group) const {
  // A process without the right to give files away fails here. An owner of -1 then leaves the
  // owner as it is and changes only the group.
  if (::fchown(handle_, owner, group) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(handle_, static_cast<uid_t>(-1), group);
  }
}

int File::Sync() const { return ::fsync(handle_) != 0 ? errno : 0; }

void File::StartWriteback(std::uint64_t offset, std::uint64_t length) const {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  // Only a hint: whatever fails here, Sync finds and reports.
  ::sync_file_range(handle_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)length;
#endif
}

int File::Close() {
  const int fd = std::exchange(handle_, -1);
  // The handle is set to -1 before anything else, so the object reads as closed even when close
  // fails. For example, Standard(StandardStream::Output).Close() returns 0, makes IsOpen false and
  // leaves standard output open.
  if (!std::exchange(owned_, false) || fd < 0) return 0;
  // On Linux the descriptor is gone even when close is interrupted.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace teochew
