/*
 * Maps a regular file read-only and private, and keeps its address and length until the next Open
 * or destruction. The descriptor is closed right after mapping, because the mapping stays valid
 * without it.
 */
#include "MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace teochew {

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

int MappedFile::Open(const std::filesystem::path& path, bool prefault) {
  // The previous mapping is released first, so a failed Open leaves Bytes empty.
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; such a file is then turned away
  // with EINVAL.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = EINVAL;
  } else if (st.st_size > 0) {
    int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
    if (prefault) flags |= MAP_POPULATE;
#else
    (void)prefault;
#endif
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, flags, fd, 0);
    if (p == MAP_FAILED) {
      err = errno;
    } else {
      data_ = p;
      size_ = static_cast<std::size_t>(st.st_size);
    }
  }
  close(fd);
  return err;
}

}  // namespace teochew
